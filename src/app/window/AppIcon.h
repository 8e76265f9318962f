#pragma once

#include <QIcon>

// The program's icon (the dialog's large and small icon and the About box's
// picture), drawn at the usual sizes. Needs a QGuiApplication; never fails.
QIcon AppIcon();
