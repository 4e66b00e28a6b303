/*
 * Passes the platform's command-line strings to the start-up routine and returns its exit status.
 */
#include "app/startup.hpp"
#include "setup/platform.hpp"

int main(int argc, char** argv) { return brixom::app::run(brixom::setup::commandLine(argc, argv)); }
