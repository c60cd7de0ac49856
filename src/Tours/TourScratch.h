#pragma once

#include <QString>

namespace tavrin {

// The scratch folder of one tour run: "<prefix><UUID>" (upper-case, 36 characters) in the temporary folder,
// made at once with a marker file in it. The isolated settings file, the support folder (with the autosave
// folder) and the recordings folder of the run lie in it. It is removed only while it is still a real folder
// holding the marker: a link put in its place, or a folder that lost its marker, is left alone, so removing it
// can never reach anything else. Main thread.
class TourScratch {
public:
    static constexpr const char* marker = ".tavrin-tour-scratch";

    // Throws FileError when the temporary folder cannot be used (see TemporaryFolder), TourError "could not create
    // <path>" when the folder or its marker cannot be made.
    explicit TourScratch(const QString& prefix);
    ~TourScratch();
    TourScratch(const TourScratch&) = delete;
    TourScratch& operator=(const TourScratch&) = delete;

    const QString& path() const noexcept { return m_path; }

    // Removes the folder by the rule above; later calls do nothing. Errors of the removal are ignored.
    void remove();
    // The rule for any folder: true when it was a real folder with the marker and is gone now.
    static bool removeMarked(const QString& folder);

private:
    QString m_path;
    bool m_removed = false;
};

} // namespace tavrin
