// The program's icon and its help text, both compiled into the executable as Qt resources.
#pragma once

#include <QIcon>
#include <string>

namespace lovidar {

// The 48, 32 and 16 pixel images of the program's icon.
QIcon programIcon();

// The help text shown by "Справка" in the window's language: 22 lines joined by "\n", no line
// end after the last, with the developer's name and the release date of this build behind
// their captions.
std::string helpText();

} // namespace lovidar
