/*
 * Gives false for every path without looking at it.
 */
#include "system/device_name.hpp"

bool names_a_device(const std::filesystem::path&) { return false; }
