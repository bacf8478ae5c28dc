#pragma once

#include <QIcon>
#include <QString>
#include <functional>

class QImage;

// The SVG drawing at path as an icon of size × size points, rendered for 1x and 2x screens.
// finish, when given, works on each rendered image (tint, invert) before it joins the icon.
QIcon svgIcon(const QString &path, int size, const std::function<void(QImage &)> &finish = {});
