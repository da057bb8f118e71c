/*
 * An empty makeLevels: calling it adds nothing to the bundle.
 */
#include "bundle.h"
namespace content {
void makeLevels(Bundle&, const std::string&) {}
}
