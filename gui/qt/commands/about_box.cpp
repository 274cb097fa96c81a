// The About box: the application's icon, the runtime's name, a notice
// line and OK.
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "gui/qt/commands/commands.h"
#include "gui/qt/commands/main_menus.h"
#include "gui/qt/qt_app.h"
#include "gui/qt/main_frame.h"

namespace kor::qt {

// Builds a modal dialog on the stack for each call: the icon on the left, two text lines in the
// middle, OK on the right. The child widgets have the dialog as parent, so they are destroyed with
// it when the function returns.
inline constexpr const char *kAboutCaption = "About KORVEL-Ru Runtime";
inline constexpr const char *kAboutName = "KORVEL-4GL Runtime";
inline constexpr const char *kAboutNotice = "Copyright (C) Korvel Software. All rights reserved.";

void show_about_box() {
  QDialog box(main_frame());
  box.setObjectName(QStringLiteral("AboutBox"));
  box.setWindowTitle(QString::fromLatin1(kAboutCaption));
  auto *layout = new QGridLayout(&box);
  auto *icon = new QLabel(&box);
  icon->setPixmap(application_icon().pixmap(32, 32));
  // Spans both text rows; without the top alignment the icon would be centred between them.
  layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  auto *name = new QLabel(QString::fromLatin1(kAboutName), &box);
  name->setObjectName(QStringLiteral("name"));
  auto *notice = new QLabel(QString::fromLatin1(kAboutNotice), &box);
  notice->setObjectName(QStringLiteral("notice"));
  layout->addWidget(name, 0, 1);
  layout->addWidget(notice, 1, 1);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  layout->addWidget(buttons, 0, 2, 2, 1, Qt::AlignTop);
  layout->setHorizontalSpacing(16);
  // Blocks in a nested event loop until the dialog closes; OK and Escape end alike, as the result
  // is not used.
  box.exec();
}

}  // namespace kor::qt
