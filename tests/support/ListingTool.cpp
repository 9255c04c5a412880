// SPDX-License-Identifier: MIT
// The render tool with one more output format registered by its program, before main runs.

#include "ListingOutput.h"

namespace {

const bool Registered = (Output::RegisterFormat(std::make_shared<TListingOutput>()), true);

} // namespace
