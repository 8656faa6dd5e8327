#pragma once
#include <QFont>

namespace trevlomax {

// "Verdana" where installed, otherwise the nearest sans font, at a height in pixels.
QFont FormFont(int pixelHeight, bool bold);

}  // namespace trevlomax
