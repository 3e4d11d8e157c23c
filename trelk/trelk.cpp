// ORVANTIL: makes a phone's user-dictionary word list out of a text file.
// main only hands the console to the dialogue.

#include "trelk.h"

#include <iostream>

#include "console.h"

int main() {
  openconsole();
  return rundialogue(std::cin, std::cout, {});
}
