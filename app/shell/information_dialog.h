#pragma once
// The information dialog: which application and version runs, which instruments it serves, who publishes
// and made it, and how to reach the firm; at 600 and narrower only the narrow-window notice. Also the two
// actions behind it: opening a web address and saving and opening the user manual.
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QString>

#include "app/base/company_config.h"
#include "app/records/export_file.h"

class QLabel;
class QTabBar;
class QVBoxLayout;

namespace hc {

inline constexpr const char* kUserManualAsset = "assets/manual/norvell_software_manual.pdf";
inline constexpr const char* kUserManualFileName = "norvell_software_manual.pdf";

// The edition's firm, then the software firm, on two lines.
QString creditsText(SupportedCompany company);
QString creditsText();
// The catalog's postal address of the edition's firm.
QString postalAddressText(const QObject* context);
// The application's version text, read once per process.
QString applicationVersionText();

// Hands the address to the URL launcher; fails with "Could not launch " + address when it cannot open it.
QCoro::Task<> openExternalUrl(QString url);
// Saves the file (its failure propagates), then asks the system to open it; a failure of the opening is
// only logged ("Failed to open file: ").
QCoro::Task<> openSavedFile(ExportFile file);
// Asks for a folder, saves the manual there and opens it; a cancelled choice writes nothing.
QCoro::Task<> saveAndOpenUserManual(const QObject* context);

class InformationPanel : public QFrame {
    Q_OBJECT
public:
    explicit InformationPanel(QWidget* parent = nullptr);

    int selectedTab() const { return m_selected; }
    QTabBar* tabBar() const { return m_tabs; }
    QWidget* tabContent() const { return m_content; }
    void selectTab(int index);

private:
    QWidget* buildGeneralTab();
    QWidget* buildContactTab();
    QWidget* buildPlaceholderTab();
    QWidget* buildDocumentsTab();
    void applyTexts();

    QTabBar* m_tabs;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_content = nullptr;
    int m_selected = 0;
};

class InformationDialog : public QWidget {
    Q_OBJECT
public:
    explicit InformationDialog(QWidget* parent = nullptr);
    // The tabbed panel, or none while the narrow notice is shown.
    InformationPanel* panel() const;
};

} // namespace hc
