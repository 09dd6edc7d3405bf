// Calls into the shared object built from plugin.cpp, which alone knows of the library.
#include <cstdio>

extern "C" int plugin_round_trip(const char* digits, int exponent, char* out, int size);

int main() {
    char text[25];
    const int n = plugin_round_trip("125", -3, text, static_cast<int>(sizeof text));
    if (n < 0) return 1;
    std::printf("%.*s\n", n, text);
    return 0;
}
