#pragma once

#include <string>
#include <string_view>

// Trimming and upper-casing as every program does them.

// Removes the characters 0 to 32 (controls and the blank) from both ends.
std::string_view Trim(std::string_view text);

// a to z become A to Z; 80h to A5h go through the built-in country case map;
// everything else stays.
char UpperCase(char c);
std::string UpperCase(std::string_view text);
