#pragma once
// What narrow windows show in place of a screen's content, and the placeholder row of a tab that has
// nothing to show yet.
#include <QFrame>

namespace hc {

inline constexpr int kNoticeContentWidth = 450;

// The one text narrow layouts show in place of their content, centred in a box 450 wide.
class NarrowWidthNotice : public QFrame {
    Q_OBJECT
public:
    explicit NarrowWidthNotice(QWidget* parent = nullptr);
};

// The device list dialog's narrow form: the same notice, as an alert without title or buttons.
class NarrowDeviceListNotice : public NarrowWidthNotice {
    Q_OBJECT
public:
    explicit NarrowDeviceListNotice(QWidget* parent = nullptr);
};

// A box 450 wide with 20 of margin: the catalog's label of the software tab, ": " and "-", in the width
// ratio 2 : 5, each on one line cut with an ellipsis.
class PlaceholderInfoRow : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderInfoRow(QWidget* parent = nullptr);
};

} // namespace hc
