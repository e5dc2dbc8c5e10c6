#include "app/run.hpp"

int main(int argc, char** argv) { return pastelo::run(argc, argv); }
