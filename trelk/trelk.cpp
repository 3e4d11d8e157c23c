// ORVANTIL: makes a phone's user-dictionary word list out of a text file.
// main only hands the console to the dialogue.

#include "trelk.h"

#include <iostream>

int main() { return rundialogue(std::cin, std::cout, {}); }
