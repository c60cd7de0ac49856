#pragma once

#include "GifSearch/GifPickerModel.h"
#include "GifService/GifSearch.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace tavrin {

class GifGrid;
class ProgressSpinner;
class UnavailableView;

// The picker in which the user finds a GIF or a sticker on the KLIPY service, or takes a GIF, animated PNG or
// WebP file from disk, and hands it to the insert callback: 420 wide, for a popup the tool strip presents.
//
// Top to bottom: the kind ("GIFs", "Stickers") with "From File…" beside it; the search field; the results (a
// lazy grid, 340 high, with the loading, failure and no-results states over it); the footer ("Trending", "Click
// to add at the playhead" or a failed insertion's sentence, and "Powered by KLIPY"). Without a service key the
// search area gives way to a note on how to set one up, no request is made and "From File…" still works (the
// footer then shows only a file it refused, without "Powered by KLIPY"). The file panel is asked over the window
// the picker's popup opens from, and closes the popup: a refused file is told in the footer, and fileRefused asks
// the host to show the picker again, so the sentence is seen where the user looks; once the picker closes, the
// refusal goes, and the user's next opening starts with the footer as it was. The rules live in
// GifPickerModel; this view shows it. Main thread only.
class GifPicker : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 420;
    static constexpr int kResultsHeight = 340;
    static constexpr int kNotSetUpHeight = 220;

    // Connects through its own client. initialResults are shown without a request.
    GifPicker(GifServiceConnection connection, std::function<void(const ImportedImage&)> insert,
        std::vector<GifResult> initialResults = {}, QWidget* parent = nullptr);

    // The application's connection: the user's settings file as the preferences use it (Preferences::shared), the
    // system's certificate authorities, 60 s.
    static GifServiceConnection applicationConnection();

    GifPickerModel* model() const { return m_model; }
    GifGrid* grid() const { return m_grid; }
    QLineEdit* searchField() const { return m_search; }
    QToolButton* kindButton(GifKind kind) const;
    QPushButton* fromFileButton() const { return m_fromFile; }
    QScrollArea* resultArea() const { return m_scroll; }
    // The state shown over the results (when visible), the footer's text and the note shown without a key.
    const UnavailableView* stateView() const { return m_state; }
    bool showsLoading() const;
    QString footerText() const;
    const UnavailableView* notSetUpView() const { return m_notSetUp; }

signals:
    // A file chosen with "From File…" was refused once its panel closed; the footer says why.
    void fileRefused();

protected:
    void showEvent(QShowEvent* event) override;
    // A refusal belongs to the opening it was made in: the next opening starts without it.
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void chooseFile();

    GifSearch* m_client;
    GifPickerModel* m_model;
    QToolButton* m_gifs;
    QToolButton* m_stickers;
    QPushButton* m_fromFile;
    QWidget* m_searchArea;
    QLineEdit* m_search;
    QScrollArea* m_scroll;
    GifGrid* m_grid;
    UnavailableView* m_state;
    ProgressSpinner* m_loading;
    QWidget* m_footerRow;
    QLabel* m_footer;
    QLabel* m_poweredBy;
    UnavailableView* m_notSetUp;
};

} // namespace tavrin
