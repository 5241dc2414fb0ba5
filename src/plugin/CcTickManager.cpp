#include "plugin/CcTickManager.h"

void CcTickManager::reset()
{
    recentreRequested = true;

    for (auto* record : records)
        if (record->controller == CcTickRecord::pitchBend)
            recentreChannels.addIfNotAlreadyThere (record->channel);

    records.clear();
}

CcTickRecord* CcTickManager::getPitchBendRecordForChannel (int channel) const noexcept
{
    for (auto* record : records)
        if (record->controller == CcTickRecord::pitchBend && record->channel == channel)
            return record;
    return nullptr;
}
