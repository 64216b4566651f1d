#include <iostream>

#include "app/console.hpp"

void print(std::string_view text) { std::cout << text << std::flush; }
