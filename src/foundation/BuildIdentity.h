#pragma once

// Which product a program is: its project name and product variant code. The model library is
// compiled once and shared by every program; each program links the answers of the product it is
// (BuildIdentity.cpp, compiled with that product's names), so the sibling products' test programs
// reuse the plug-in's library instead of compiling it again.
namespace BuildIdentity
{
    // "Halvorsine" for this product; the sibling products' own names in their test programs.
    const char* projectName();

    // "2" for this product; "0", "1" or "3" in the sibling products' test programs.
    const char* productVariantCode();

    // Whether this program is the product of that variant code or project name.
    bool variantIs (const char* code);
    bool projectIs (const char* name);
}
