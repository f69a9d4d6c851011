// A C++ "hello" with the project's flags: the start of a program that loads the C++ runtime
// and does nothing else, the floor of `tarvelo-cli --version`.

#include <iostream>

int main() {
    std::cout << "hello, world\n";
}
