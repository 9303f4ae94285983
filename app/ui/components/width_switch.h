#pragma once
// A page's two forms: the wide one when more than 600 logical pixels of width are available to it, the
// narrow one otherwise (600 itself is narrow). Only the form shown exists; a switch builds the other anew.
#include <QPointer>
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

// A dialog's two forms chosen by the window's width (the width available to the dialog route): the wide
// one above 600, else the narrow one; rebuilt when a resize of the window crosses the threshold.
class WindowWidthSwitch : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*()>;
    WindowWidthSwitch(Builder narrow, Builder wide, QWidget* parent = nullptr);

    bool isWide() const { return m_wide; }
    QWidget* current() const { return m_current; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(bool wide);

    Builder m_narrow;
    Builder m_wide_builder;
    QWidget* m_current = nullptr;
    QPointer<QWidget> m_window;
    bool m_wide = false;
};

} // namespace hc
