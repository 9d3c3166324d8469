#include <cstdio>

int main() {
    std::puts("horserace");
    return 0;
}
