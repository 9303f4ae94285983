#pragma once
// A page's two forms: the wide one when more than 600 logical pixels of width are available to it, the
// narrow one otherwise (600 itself is narrow). Only the form shown exists; a switch builds the other anew.
#include <QWidget>
#include <functional>

namespace hc {

inline constexpr int kWideLayoutThreshold = 600;

class WidthSwitch : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*()>;
    WidthSwitch(Builder narrow, Builder wide, QWidget* parent = nullptr);

    bool isWide() const { return m_wide; }
    QWidget* current() const { return m_current; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build(bool wide);

    Builder m_narrowBuilder;
    Builder m_wideBuilder;
    QWidget* m_current = nullptr;
    bool m_wide = false;
};

} // namespace hc
