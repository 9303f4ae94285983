#pragma once
// The updates tab of the settings dialog: the update preferences, the firmware list (the connected
// instruments with their releases, archives, downloads and flashes, and instruments waiting in their
// bootloader), the list of application updates and the search button, which is disabled while a flash
// runs. Every widget is built once and set from the controllers' states: one row per entry, kept while
// its entry is listed, so a progress step, a search or a sign-in replaces no widget under the pointer.
#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;

namespace hc {

class SelectionDot;
template <class Row> class KeyedRows;

// The firmware list; set from the firmware state and the sign-in on every change of either.
class FirmwareUpdateList : public QWidget {
    Q_OBJECT
public:
    explicit FirmwareUpdateList(QWidget* parent = nullptr);
    ~FirmwareUpdateList() override;

private:
    void refresh();

    QLabel* m_title = nullptr;
    QWidget* m_status = nullptr;
    QWidget* m_rowsBox = nullptr;
    std::unique_ptr<KeyedRows<QWidget>> m_rows;
};

// The application updates; set from their list (and whether a flash runs) on every change.
class UpdateItemList : public QWidget {
    Q_OBJECT
public:
    explicit UpdateItemList(QWidget* parent = nullptr);
    ~UpdateItemList() override;

private:
    void refresh();

    QLabel* m_title = nullptr;
    QWidget* m_status = nullptr;
    QWidget* m_rowsBox = nullptr;
    std::unique_ptr<KeyedRows<QWidget>> m_rows;
};

class UpdatesPage : public QWidget {
    Q_OBJECT
public:
    explicit UpdatesPage(QWidget* parent = nullptr);

private:
    void refresh();

    QCheckBox* m_notify = nullptr;
    QLabel* m_notifyInfo = nullptr;
    SelectionDot* m_userDefinedDot = nullptr;
    QLabel* m_userDefinedLabel = nullptr;
    SelectionDot* m_automaticDot = nullptr;
    QLabel* m_automaticLabel = nullptr;
    QCheckBox* m_firmware = nullptr;
    QCheckBox* m_software = nullptr;
    QPushButton* m_search = nullptr;
};

} // namespace hc
