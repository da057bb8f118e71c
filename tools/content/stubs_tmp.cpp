#include "bundle.h"
namespace content {
void makeModels(Bundle&) {}
void makeHeightField(Bundle&) {}
void makeSounds(Bundle&) {}
void makeMusic(Bundle&) {}
void makeLevels(Bundle&, const std::string&) {}
}
