/*
 * Builds a font from a family list tried in order, a sans-serif fallback hint, a pixel height and
 * boldness.
 */
#include "front/qt/form_fonts.h"

#include <QStringList>

namespace trevlomax {

QFont FormFont(int pixelHeight, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  return font;
}

}  // namespace trevlomax
