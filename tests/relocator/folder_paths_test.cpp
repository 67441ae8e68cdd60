/*
 * Checks MatchFolderCase, which returns a folder path with each existing component respelt as it
 * is on disk when exactly one folder on disk differs from it only in case. The test builds a small
 * tree in a temporary folder and runs a table of paths against it. In the table, "@" becomes the
 * temporary root before each call. When several folders match one component, that component and
 * everything after it stay as written, and the candidates come back through the second argument.
 * Components before the ambiguous one are still corrected.
 */
#include "relocator/folder_paths.h"

#include <gtest/gtest.h>

#include "relocator_helpers.h"

namespace fs = std::filesystem;
using relocator::MatchFolderCase;
using namespace relocator_test;

namespace {

TEST(FolderPathsCase, NamesThatDifferOnlyInCaseAreMatchedOneByOne) {
  TTempFolder temp;
  const QString root = QString::fromStdString(temp.Path().string());
  for (const char* folder : {"Programme/Trivalon/Data/2023", "Programme/Trivalon/PARAM",
                             "Programme/Trivalon/param", "Programme/Trivalon/Demo"}) {
    fs::create_directories(temp.Path() / folder);
  }
  // A file spelt like the "Demo" folder in another case: the "only folders count" case expects the
  // folder, so files never become candidates.
  Put(temp.Path() / "Programme/Trivalon/demo", "a file, not a folder");
  Put(temp.Path() / "Programme/Trivalon/Notes", "a file");

  struct TCase {
    const char* name;
    QString folder;    // "@" is the temporary folder
    QString expected;  // as spelt on disk
    QStringList ambiguous;
  };
  const TCase cases[] = {
      {"as written", "@/Programme/Trivalon/Data/", "@/Programme/Trivalon/Data/", {}},
      {"last name", "@/Programme/Trivalon/DATA/", "@/Programme/Trivalon/Data/", {}},
      {"every name, no separator",
       "@/PROGRAMME/trivalon/data/2023",
       "@/Programme/Trivalon/Data/2023",
       {}},
      {"missing rest stays as written",
       "@/programme/Trivalon/Archiv/2023/",
       "@/Programme/Trivalon/Archiv/2023/",
       {}},
      {"nothing alike", "@/Programme/Trivalon/Archiv/", "@/Programme/Trivalon/Archiv/", {}},
      {"only folders count", "@/Programme/Trivalon/DEMO/", "@/Programme/Trivalon/Demo/", {}},
      {"a file is no folder", "@/Programme/Trivalon/NOTES/", "@/Programme/Trivalon/NOTES/", {}},
      {"two candidates: none taken",
       "@/Programme/Trivalon/Param/2023/",
       "@/Programme/Trivalon/Param/2023/",
       {"@/Programme/Trivalon/PARAM", "@/Programme/Trivalon/param"}},
      {"two candidates after a match",
       "@/programme/Trivalon/Param/",
       "@/Programme/Trivalon/Param/",
       {"@/Programme/Trivalon/PARAM", "@/Programme/Trivalon/param"}},
      {"relative stays", "../Programme/TRIVALON/", "../Programme/TRIVALON/", {}},
      {"empty stays", "", "", {}},
  };
  // The input and the expected text are expanded the same way, so both are compared as real
  // absolute paths below the temporary root.
  auto expand = [&root](QString text) { return text.replace(QLatin1Char('@'), root); };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh list for each case, so candidates reported by one case cannot carry over into the
    // next; it stays empty unless a component has two or more matches.
    QStringList ambiguous;
    EXPECT_EQ(MatchFolderCase(expand(c.folder), &ambiguous), expand(c.expected));
    QStringList expected;
    for (const QString& candidate : c.ambiguous) {
      expected.push_back(expand(candidate));
    }
    EXPECT_EQ(ambiguous, expected);
  }
}

}  // namespace
