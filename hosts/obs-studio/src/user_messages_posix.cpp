// The Qt message boxes of the Linux build: on OBS's UI thread, non-modal,
// parented to OBS's active window; they are OBS's widgets, so nothing of
// this module is left when they stay open after the unload.
#include "user_messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QString>

namespace miravo_obs {

void ShowUserMessage(const std::string& utf8Text) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !qobject_cast<QApplication*>(app)) return;
  const QString text = QString::fromUtf8(utf8Text.data(), static_cast<int>(utf8Text.size()));
  QMetaObject::invokeMethod(
      app,
      [text] {
        auto* box = new QMessageBox(QMessageBox::Information, QString::fromUtf8("Miravo随机弹幕"),
                                    text, QMessageBox::Ok, QApplication::activeWindow());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
      },
      Qt::QueuedConnection);
}

void CloseUserMessages() {}

}  // namespace miravo_obs
