// The program's entry point.

#include "main/app_main.hpp"

int main(int argc, char** argv) { return kova_desktop::app_main(argc, argv); }
