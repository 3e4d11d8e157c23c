// ORVANTIL: makes a phone's user-dictionary word list out of a text file.
// main only hands the console to the dialogue.

#include <iostream>

#include "trelk.h"

int main() { return rundialogue(std::cin, std::cout, {}); }
