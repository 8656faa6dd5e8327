#include "app/app_main.h"
#include "app/carried_package.h"

#if TREVLOMAX_WITH_QT
#include "app/qt/qt_front_end.h"
#endif

int main(int argc, char** argv) {
  trevlomax::GuiHooks gui;
#if TREVLOMAX_WITH_QT
  gui.usable = trevlomax::QtDisplayUsable;
  gui.make = trevlomax::MakeQtFrontEnd;
#endif
  return trevlomax::AppMain(argc, argv, trevlomax::CarriedPackage(), gui);
}
