#include "foundation/BuildIdentity.h"

// Compiled into each program on its own, with that program's definitions, never into the model
// library: a program that defines these itself leaves the library's default unlinked.
const char* BuildIdentity::projectName() { return HALVORSINE_PROJECT_NAME; }

const char* BuildIdentity::productVariantCode() { return HALVORSINE_PRODUCT_VARIANT_CODE; }
