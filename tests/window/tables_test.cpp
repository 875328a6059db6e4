// The key table and the fob table: typing, deleting, and the two fob marks.
#include "window_fixture.h"

#include <QStyle>
#include <QTest>

namespace {

// Drives the key and fob tables by keyboard, mouse and buttons, and compares the cells with the
// window's model. Tests that need full tables write to the model and call notifyChanged() so that
// the grid follows. The key table shows entry r in row r, with the master key in row 16, while the
// fob table has a header in row 0 and so shows entry r in row r + 1. This helper gives each row
// its own 16-digit upper-case hexadecimal code, 17 becoming 0000000000000011, so a shifted row can
// be recognised.
QString key(int n) {
    return QStringLiteral("%1").arg(n, 16, 16, QLatin1Char('0')).toUpper();
}

} // namespace

TEST_F(WindowTest, KeyTableTakesTypedEntriesTheImageCanCarry) {
    open();
    auto* grid = find<QTableWidget>("iButtons");
    grid->setFocus();
    grid->setCurrentCell(2, 1);
    type(grid, "9001234567");
    // The first typed key opened an editor, which now has the focus, so Return goes there and not
    // to the grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor commits after the key
    EXPECT_EQ(window->model().settings().keys[2], QStringLiteral("9001234567"));

    grid->setCurrentCell(3, 1);
    type(grid, "R12^34567890ABCDEFGH"); // "^" refused, then 16 characters at most
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor commits after the key
    // Without "^", the first 16 characters run from R to E; F, G and H no longer fit.
    EXPECT_EQ(window->model().settings().keys[3], QStringLiteral("R1234567890ABCDE"));
    EXPECT_EQ(grid->item(0, 0)->flags() & Qt::ItemIsEditable, 0) << "row labels stay";
}

TEST_F(WindowTest, CodeColumnsShowEveryCodeWhole) {
    open();
    for (const auto& [grid, length] : {std::pair{"Radiobuttons", 6}, std::pair{"iButtons", 16}}) {
        auto* table = find<QTableWidget>(grid);
        const QFontMetrics fm = table->fontMetrics();
        // The width left for text: the column less one pixel for the grid line and less the item's
        // text margin on both sides, which is the style's focus frame margin plus one.
        const int room =
            table->columnWidth(1) - 1 -
            2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
        // Digits may differ in width in a proportional font, so each is tried as a whole code.
        // elidedText() returns the code unchanged only if it fits.
        for (const QChar digit : QStringLiteral("0123456789ABCDEF")) {
            const QString code(length, digit);
            EXPECT_EQ(fm.elidedText(code, Qt::ElideRight, room), code) << grid;
        }
    }
}

TEST_F(WindowTest, DeletingKeys) {
    open();
    auto& keys = window->model().data().keys;
    auto fillAll = [&] {
        for (int r = 0; r < 17; ++r)
            keys[r] = key(r + 1);
        window->model().notifyChanged();
    };
    auto* grid = find<QTableWidget>("iButtons");

    fillAll();
    grid->setCurrentCell(0, 1);
    click("DeleteDallas");
    // Keys 2 to 16 move up one row, which empties row 15. Row 16 takes no part in the shift.
    for (int r = 0; r < 15; ++r)
        EXPECT_EQ(cell("iButtons", r, 1), key(r + 2)) << r;
    EXPECT_EQ(cell("iButtons", 15, 1), QString());
    EXPECT_EQ(cell("iButtons", 16, 1), key(17)) << "the master key stays";

    fillAll();
    // Deleting the master key clears its own row and moves nothing.
    grid->setCurrentCell(16, 1);
    click("DeleteDallas");
    EXPECT_EQ(cell("iButtons", 16, 1), QString());
    EXPECT_EQ(cell("iButtons", 15, 1), key(16));

    fillAll();
    click("ClearAll");
    for (int r = 0; r < 17; ++r)
        EXPECT_EQ(window->model().settings().keys[r], QString()) << r;
}

TEST_F(WindowTest, DeletingFobs) {
    open();
    auto& fobs = window->model().data().fobs;
    // Entry 1 gets the panic mark and entry 2 the relay mark, so the deletion shows whether marks
    // travel with their codes.
    for (int i = 0; i < 16; ++i)
        fobs[i] = Fob{QStringLiteral("00000%1").arg(i, 1, 16), i == 1, i == 2};
    window->model().notifyChanged();
    auto* grid = find<QTableWidget>("Radiobuttons");
    grid->setCurrentCell(2, 1); // fob 2: the panic one
    click("DeleteRadio");
    EXPECT_EQ(cell("Radiobuttons", 1, 1), QStringLiteral("000000"));
    // Entry 2 has moved up from row 3 with its relay mark, and the deleted fob's panic mark has
    // not stayed behind in column 2.
    EXPECT_EQ(cell("Radiobuttons", 2, 1), QStringLiteral("000002"));
    EXPECT_EQ(cell("Radiobuttons", 2, 2), QString());
    EXPECT_EQ(cell("Radiobuttons", 2, 3), QStringLiteral(" *"));
    EXPECT_EQ(cell("Radiobuttons", 16, 1), QString());

    click("DeleteAllRadio");
    for (int r = 1; r <= 16; ++r)
        for (int c = 1; c < 4; ++c)
            EXPECT_EQ(cell("Radiobuttons", r, c), QString()) << r << "," << c;
}

TEST_F(WindowTest, FobMarksToggleAndExcludeEachOtherByKeyboardAndMouse) {
    open();
    auto* grid = find<QTableWidget>("Radiobuttons");
    grid->setFocus();
    grid->setCurrentCell(4, 1);
    // Moving the current cell into a mark column is itself what toggles the mark; no further key
    // is pressed.
    QTest::keyClick(grid, Qt::Key_Right); // into "ТрКн"
    EXPECT_EQ(cell("Radiobuttons", 4, 2), QStringLiteral(" *"));
    QTest::keyClick(grid, Qt::Key_Right); // into "Реле": the panic mark goes
    EXPECT_EQ(cell("Radiobuttons", 4, 3), QStringLiteral(" *"));
    EXPECT_EQ(cell("Radiobuttons", 4, 2), QString());
    QTest::keyClick(grid, Qt::Key_Down); // row 5, relay column
    EXPECT_EQ(cell("Radiobuttons", 5, 3), QStringLiteral(" *"));

    // A click on the cell already selected toggles it again.
    const QRect r = grid->visualItemRect(grid->item(5, 3));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(cell("Radiobuttons", 5, 3), QString());
    // The fixed header and number cells cannot be selected.
    const QRect head = grid->visualItemRect(grid->item(0, 2));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, head.center());
    // The click on the header leaves the current cell in row 5.
    EXPECT_EQ(grid->currentRow(), 5);

    // Row 4 of the grid is entry 3 of the model; the toggling in row 5 has not touched it.
    const Fob& f = window->model().settings().fobs[3];
    EXPECT_FALSE(f.panic);
    EXPECT_TRUE(f.relay);
}
