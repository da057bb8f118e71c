// gridwright: the level editor.
#include <QApplication>

#include <csignal>

#include "editor/app/editor_window.h"

int main(int argc, char** argv) {
  // A save past a file-size limit then fails with a message (the old file stays)
  // instead of ending the editor.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  editor::EditorWindow window;
  window.show();
  return app.exec();
}
