#include "platform/engine.hpp"
int main() { ht::Engine e; e.RunFrames(10); return 0; }
