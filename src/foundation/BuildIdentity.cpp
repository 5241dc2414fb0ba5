#include "foundation/BuildIdentity.h"

#include <cstring>

// Compiled into each program on its own, with that program's definitions, never into the model
// library: a program that defines these itself leaves the library's default unlinked.
const char* BuildIdentity::projectName() { return HALVORSINE_PROJECT_NAME; }

const char* BuildIdentity::productVariantCode() { return HALVORSINE_PRODUCT_VARIANT_CODE; }

bool BuildIdentity::variantIs (const char* code) { return code != nullptr && std::strcmp (productVariantCode(), code) == 0; }

bool BuildIdentity::projectIs (const char* name) { return name != nullptr && std::strcmp (projectName(), name) == 0; }
