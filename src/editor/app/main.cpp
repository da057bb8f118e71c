// gridwright: the level editor.
#include <QApplication>

#include "editor/app/editor_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  editor::EditorWindow window;
  window.show();
  return app.exec();
}
