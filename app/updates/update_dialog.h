#pragma once
// The question whether to update now; its route ends with true for "Yes" and false for "No".
#include <QFrame>

namespace hc {

inline constexpr const char* kUpdateQuestion = "An update is available, would you like to update now?";

class UpdateDialog : public QFrame {
    Q_OBJECT
public:
    explicit UpdateDialog(QWidget* parent = nullptr);
};

} // namespace hc
