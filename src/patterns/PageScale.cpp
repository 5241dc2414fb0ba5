/*
 * Edits a page's key within one hold of the engine gate.
 */
#include "patterns/PageScale.h"

#include "foundation/HeldScaleMessages.h"
#include "patterns/PageModel.h"

void PageScale::change (PageModel& page, const std::function<void (ScaleModel&)>& change)
{
    // Declared before the gate's scope, so destroyed after it, once the gate is released.
    const HeldScaleMessages sentAfterwards (page.scaleModel);
    const EngineGate::Scope betweenBlocks (page.engineGate());
    change (page.scaleModel);
}
