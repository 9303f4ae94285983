#pragma once
// A list tile that opens to show its body: the caller's head row, then a chevron that opens and closes
// the body; a click anywhere on the head that no button of the head takes does the same. It starts
// closed; while not expandable the chevron is disabled and the body stays hidden.
#include <QFrame>

namespace hc {

class SvgIconButton;

class ExpansionTile : public QFrame {
    Q_OBJECT
public:
    // The tile takes both widgets; `body` may be none (a tile with nothing to show).
    ExpansionTile(QWidget* head, QWidget* body, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool isExpandable() const { return m_expandable; }
    void setExpandable(bool expandable);
    SvgIconButton* chevron() const { return m_chevron; }
    QWidget* body() const { return m_body; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showExpansion();
    bool onHead(const QPoint& position) const;

    QWidget* m_head;
    QWidget* m_body;
    SvgIconButton* m_opened;
    SvgIconButton* m_closed;
    SvgIconButton* m_chevron;
    bool m_expanded = false;
    bool m_expandable = true;
    bool m_pressedOnHead = false;
};

} // namespace hc
