// Paints the program's icons into res/icons. The PNGs are committed; run this
// again only after changing a drawing:
//   cmake -S tools -B build-icons && cmake --build build-icons
//   build-icons/make_icons res/icons
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// One palette for every image, so the menus, rows and tabs look like one set.
const QColor Green(0x2f, 0xa1, 0x4f);
const QColor GreenDark(0x1d, 0x76, 0x35);
const QColor Red(0xd9, 0x3a, 0x3f);
const QColor RedDark(0xa8, 0x22, 0x2a);
const QColor Blue(0x2f, 0x7c, 0xd6);
const QColor BlueDark(0x1c, 0x58, 0xa3);
const QColor Amber(0xf4, 0xb4, 0x1a);
const QColor AmberDark(0xc2, 0x82, 0x00);
const QColor Grey(0x8a, 0x93, 0x9c);
const QColor GreyDark(0x5b, 0x63, 0x6b);
const QColor Brown(0x9a, 0x62, 0x32);
const QColor Folder(0xf2, 0xc1, 0x4e);
const QColor FolderDark(0xc9, 0x93, 0x1d);
const QColor Teal(0x1f, 0x9e, 0x9a);
const QColor Slate(0x5a, 0x6b, 0x7d);
const QColor Violet(0x7b, 0x5c, 0xc9);

// Vertical gradient from a lighter tone of c at the top to c at the bottom.
QBrush shaded(const QColor &c, qreal top, qreal bottom)
{
    // The gradient is set in the painter's grid units, not pixels, because render scales the
    // painter first; callers pass the top and bottom of the shape they fill, such as 2 and 14 for
    // a 12-unit square at y 2. lighter(118) makes the top colour 18 percent brighter.
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, c.lighter(118));
    g.setColorAt(1, c);
    return QBrush(g);
}

QPen outline(const QColor &c, qreal width = 1.0)
{
    // Round joins and caps round off every corner and line end; the list tile in paintBit relies
    // on this, since drawPoint with a round-capped pen paints a round dot of the pen's width.
    QPen pen(c, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

QPainterPath starPath(QPointF centre, qreal outer, qreal inner)
{
    QPainterPath path;
    // Ten vertices 36 degrees apart, starting at -90 degrees, which points straight up because
    // screen y grows downwards. Even steps lie on outer and give the five tips, odd steps on inner
    // give the notches: with centre (8, 8.6) and outer 7 the first tip is (8, 1.6).
    for (int i = 0; i < 10; ++i) {
        const qreal r = (i % 2 == 0) ? outer : inner;
        const qreal a = qDegreesToRadians(-90.0 + i * 36.0);
        const QPointF p(centre.x() + r * qCos(a), centre.y() + r * qSin(a));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

QPainterPath gearPath(QPointF centre, qreal outer, qreal inner, qreal hole, int teeth)
{
    QPainterPath path;
    // Each tooth is centred on its own angle a; for 8 teeth step is 45 degrees and the first tooth
    // sits straight up at -90.
    const qreal step = 360.0 / teeth;
    for (int i = 0; i < teeth; ++i) {
        const qreal a = -90.0 + i * step;
        // Each tooth: a flat top over a quarter of its step, flanks sloping to the root circle.
        const qreal angles[4] = {a - step * 0.30, a - step * 0.16, a + step * 0.16,
                                 a + step * 0.30};
        // The four points go root, tip, tip, root: for the first of 8 teeth they lie at -103.5,
        // -97.2, -82.8 and -76.5 degrees, so the flat top spans 14.4 of the 45 degrees.
        const qreal radii[4] = {inner, outer, outer, inner};
        for (int k = 0; k < 4; ++k) {
            const qreal rad = qDegreesToRadians(angles[k]);
            const QPointF p(centre.x() + radii[k] * qCos(rad), centre.y() + radii[k] * qSin(rad));
            if (i == 0 && k == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        // a + 0.70 step is the next tooth's first root point (-58.5 degrees after the first of 8
        // teeth), so this line runs straight across the gap between teeth; after the last tooth it
        // lands on the very first point, where closeSubpath meets it.
        const qreal nextRad = qDegreesToRadians(a + step * 0.70);
        path.lineTo(centre.x() + inner * qCos(nextRad), centre.y() + inner * qSin(nextRad));
    }
    path.closeSubpath();
    QPainterPath holePath;
    holePath.addEllipse(centre, hole, hole);
    // The hole is cut out of the fill rather than painted over it, so whatever lies under the gear
    // shows through, such as the tile colour on the options tab.
    return path.subtracted(holePath);
}

QPainterPath folderPath(const QRectF &r)
{
    // Tab on the upper left, body below it.
    QPainterPath path;
    // The tab covers 42 percent of the width and 18 percent of the height: for the 13 x 11 folder
    // in paintSam that is about 5.5 by 2 units.
    const qreal tabW = r.width() * 0.42;
    const qreal tabH = r.height() * 0.18;
    // Every corner is rounded by one unit with a quadratic curve whose control point is the sharp
    // corner; the tab's right side slopes two units outwards from its top down to the body's top
    // edge.
    path.moveTo(r.left(), r.top() + 1);
    path.quadTo(r.left(), r.top(), r.left() + 1, r.top());
    path.lineTo(r.left() + tabW - 1, r.top());
    path.lineTo(r.left() + tabW + 1, r.top() + tabH);
    path.lineTo(r.right() - 1, r.top() + tabH);
    path.quadTo(r.right(), r.top() + tabH, r.right(), r.top() + tabH + 1);
    path.lineTo(r.right(), r.bottom() - 1);
    path.quadTo(r.right(), r.bottom(), r.right() - 1, r.bottom());
    path.lineTo(r.left() + 1, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - 1);
    path.closeSubpath();
    return path;
}

void drawFolder(QPainter &p, const QRectF &r)
{
    p.setPen(outline(FolderDark, 0.8));
    p.setBrush(shaded(Folder, r.top(), r.bottom()));
    p.drawPath(folderPath(r));
    // The front flap, a shade lighter, gives the folder its depth.
    QRectF flap(r.left(), r.top() + r.height() * 0.36, r.width(), r.height() * 0.64);
    // The dark outline set above is still the pen, so the flap is outlined like the body; it
    // covers the lower 64 percent and hides the body's lower lines behind it.
    p.setBrush(Folder.lighter(112));
    p.drawRoundedRect(flap, 1, 1);
}

void drawMagnifier(QPainter &p, QPointF centre, qreal radius, const QColor &rim)
{
    // The handle starts on the rim at 45 degrees, down and to the right on screen, and runs 1.05
    // radius further along each axis; it is drawn first so the lens covers its inner end.
    const qreal a = qDegreesToRadians(45.0);
    const QPointF handleStart(centre.x() + radius * qCos(a), centre.y() + radius * qSin(a));
    const QPointF handleEnd(handleStart.x() + radius * 1.05, handleStart.y() + radius * 1.05);
    p.setPen(outline(GreyDark, radius * 0.75));
    p.drawLine(handleStart, handleEnd);
    p.setPen(outline(rim, radius * 0.4));
    // The lens is filled with a nearly opaque pale blue, so what lies behind it shows only
    // faintly; the rim pen is 0.4 of the radius wide.
    p.setBrush(QColor(0xe8, 0xf3, 0xff, 230));
    p.drawEllipse(centre, radius, radius);
}

// A curved arrow along a circle from startDeg over spanDeg (counter-clockwise
// positive, as QPainterPath::arcTo counts), with its head at the end.
void drawArcArrow(QPainter &p, QPointF centre, qreal radius, qreal startDeg, qreal spanDeg,
                  const QColor &c, qreal width)
{
    QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    // arcMoveTo puts the current point on the circle first; arcTo on an empty path would otherwise
    // join the arc to the path's start at the origin with a straight line.
    arc.arcMoveTo(box, startDeg);
    arc.arcTo(box, startDeg, spanDeg);
    p.setPen(outline(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);

    const qreal endDeg = startDeg + spanDeg;
    const qreal endRad = qDegreesToRadians(endDeg);
    // Screen y grows downwards, so the arc's point is (cos, -sin).
    const QPointF tip(centre.x() + radius * qCos(endRad), centre.y() - radius * qSin(endRad));
    const qreal dir = spanDeg > 0 ? 1.0 : -1.0;
    // Tangent of the travel direction at the end point.
    const QPointF tangent(-qSin(endRad) * dir, -qCos(endRad) * dir);
    const QPointF normal(-tangent.y(), tangent.x());
    // The head is a triangle whose point lies 1.3 head ahead of the arc's end and whose base runs
    // across the end along the normal: with width 1.6 the head is 2.4, so the point is 3.12 units
    // ahead and the base 4.8 wide.
    const qreal head = width * 1.5;
    QPainterPath arrow;
    arrow.moveTo(tip + tangent * head * 1.3);
    arrow.lineTo(tip + normal * head);
    arrow.lineTo(tip - normal * head);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(arrow);
}

// The sixteen small images, painted on a 16 x 16 grid.
void paintSam(QPainter &p, int index)
{
    // Indexes outside 0 to 15 fall to default and leave the image transparent.
    switch (index) {
    case 0: { // start / active
        QPainterPath tri;
        tri.moveTo(4, 2.2);
        tri.lineTo(13.6, 8);
        tri.lineTo(4, 13.8);
        tri.closeSubpath();
        p.setPen(outline(GreenDark, 1.0));
        p.setBrush(shaded(Green, 2, 14));
        p.drawPath(tri);
        break;
    }
    case 1: { // stop service, error, remove
        p.setPen(outline(RedDark, 1.0));
        p.setBrush(shaded(Red, 2, 14));
        p.drawRoundedRect(QRectF(2, 2, 12, 12), 2.2, 2.2);
        p.setPen(outline(Qt::white, 1.9));
        p.drawLine(QPointF(5.2, 5.2), QPointF(10.8, 10.8));
        p.drawLine(QPointF(10.8, 5.2), QPointF(5.2, 10.8));
        break;
    }
    case 2: { // pause
        p.setPen(outline(GreenDark, 1.0));
        p.setBrush(shaded(Green, 2, 14));
        p.drawRoundedRect(QRectF(3.5, 2.5, 3.2, 11), 1, 1);
        p.drawRoundedRect(QRectF(9.3, 2.5, 3.2, 11), 1, 1);
        break;
    }
    case 3: { // complete / done
        p.setPen(outline(GreenDark, 1.0));
        p.setBrush(shaded(Green, 3, 13));
        p.drawRoundedRect(QRectF(3, 3, 10, 10), 1.6, 1.6);
        break;
    }
    case 4: { // waiting: a rising bar chart
        p.setPen(outline(BlueDark, 0.8));
        p.setBrush(shaded(Blue, 4, 14));
        p.drawRoundedRect(QRectF(2.5, 9.5, 3, 4), 0.6, 0.6);
        p.drawRoundedRect(QRectF(6.5, 6.5, 3, 7), 0.6, 0.6);
        p.drawRoundedRect(QRectF(10.5, 2.5, 3, 11), 0.6, 0.6);
        p.setPen(outline(GreyDark, 1.0));
        p.drawLine(QPointF(1.5, 14.5), QPointF(14.5, 14.5));
        break;
    }
    case 5: { // removed: grey waste bin
        p.setPen(outline(GreyDark, 0.9));
        p.setBrush(shaded(Grey, 4, 15));
        QPainterPath body;
        body.moveTo(3.6, 4.8);
        body.lineTo(12.4, 4.8);
        body.lineTo(11.5, 14.5);
        body.lineTo(4.5, 14.5);
        body.closeSubpath();
        p.drawPath(body);
        p.drawRoundedRect(QRectF(2.5, 2.8, 11, 2), 0.7, 0.7);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(6.2, 1.2, 3.6, 1.6), 0.6, 0.6);
        p.setPen(outline(QColor(0xee, 0xf0, 0xf2), 0.8));
        p.drawLine(QPointF(6.3, 6.8), QPointF(6.6, 12.8));
        p.drawLine(QPointF(8, 6.8), QPointF(8, 12.8));
        p.drawLine(QPointF(9.7, 6.8), QPointF(9.4, 12.8));
        break;
    }
    case 6: { // add favourite: star
        p.setPen(outline(AmberDark, 0.9));
        p.setBrush(shaded(Amber, 1, 15));
        p.drawPath(starPath(QPointF(8, 8.6), 7, 2.9));
        break;
    }
    case 7: { // clean up: a broom
        p.setPen(outline(Brown.darker(130), 1.6));
        // The handle is drawn first so the bristles cover its lower end; the red band drawn last
        // sits across the joint.
        p.drawLine(QPointF(13.8, 1.6), QPointF(7.6, 8.2));
        QPainterPath bristles;
        bristles.moveTo(6.2, 6.8);
        bristles.lineTo(9.2, 9.8);
        bristles.quadTo(8.6, 12.6, 6.6, 14.6);
        bristles.lineTo(1.4, 9.4);
        bristles.quadTo(3.4, 7.4, 6.2, 6.8);
        bristles.closeSubpath();
        p.setPen(outline(AmberDark, 0.8));
        p.setBrush(shaded(Amber, 6, 15));
        p.drawPath(bristles);
        p.setPen(outline(AmberDark, 0.6));
        p.drawLine(QPointF(5.6, 9.6), QPointF(3.0, 12.2));
        p.drawLine(QPointF(7.2, 10.8), QPointF(4.8, 13.4));
        p.setPen(outline(Red, 1.4));
        p.drawLine(QPointF(6.4, 7.4), QPointF(8.6, 9.6));
        break;
    }
    case 8: { // refresh: two circular arrows
        // Both arcs share a centre and start 180 degrees apart, each running 125 degrees, which
        // leaves a 55-degree gap in front of each head.
        drawArcArrow(p, QPointF(8, 8), 5.0, 110, 125, Blue, 1.6);
        drawArcArrow(p, QPointF(8, 8), 5.0, 290, 125, Blue, 1.6);
        break;
    }
    case 9: { // folder
        drawFolder(p, QRectF(1.5, 2.5, 13, 11));
        break;
    }
    case 10: { // information
        p.setPen(outline(BlueDark, 0.9));
        p.setBrush(shaded(Blue, 1, 15));
        p.drawEllipse(QPointF(8, 8), 6.6, 6.6);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 4.7), 1.2, 1.2);
        p.drawRoundedRect(QRectF(6.9, 6.7, 2.2, 5.9), 0.7, 0.7);
        break;
    }
    case 11: { // add: green plus
        p.setPen(outline(GreenDark, 0.9));
        p.setBrush(shaded(Green, 1, 15));
        p.drawEllipse(QPointF(8, 8), 6.6, 6.6);
        p.setPen(outline(Qt::white, 2.0));
        p.drawLine(QPointF(8, 4.4), QPointF(8, 11.6));
        p.drawLine(QPointF(4.4, 8), QPointF(11.6, 8));
        break;
    }
    case 12: { // browse: folder with a magnifier
        drawFolder(p, QRectF(0.8, 1.8, 12, 10));
        drawMagnifier(p, QPointF(10, 10), 2.8, BlueDark);
        break;
    }
    case 13: { // gear
        p.setPen(outline(GreyDark, 0.8));
        p.setBrush(shaded(Slate.lighter(120), 1, 15));
        p.drawPath(gearPath(QPointF(8, 8), 7, 5, 2.2, 8));
        break;
    }
    case 14: { // link: two chain links
        p.setBrush(Qt::NoBrush);
        // save and restore keep the translation and rotation from reaching the caller's painter;
        // rotating -45 degrees about the centre tilts the links up to the right.
        p.save();
        p.translate(8, 8);
        p.rotate(-45);
        p.setPen(outline(BlueDark, 1.7));
        // The two rings, each 8 by 5.2 with fully rounded ends, overlap by two units along the
        // tilted axis so they look interlocked.
        p.drawRoundedRect(QRectF(-7, -2.6, 8, 5.2), 2.6, 2.6);
        p.setPen(outline(Blue, 1.7));
        p.drawRoundedRect(QRectF(-1, -2.6, 8, 5.2), 2.6, 2.6);
        p.restore();
        break;
    }
    case 15: { // clock
        p.setPen(outline(GreyDark, 1.0));
        p.setBrush(QColor(0xfa, 0xfb, 0xfc));
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.setPen(outline(Slate, 1.2));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.setPen(outline(Red, 1.2));
        p.drawLine(QPointF(8, 8), QPointF(10.8, 9.6));
        p.setPen(Qt::NoPen);
        p.setBrush(Slate);
        p.drawEllipse(QPointF(8, 8), 1, 1);
        break;
    }
    default:
        break;
    }
}

// The tab images, painted on a 32 x 32 grid: a coloured tile with a white sign.
void paintTile(QPainter &p, const QColor &c)
{
    // The tile is inset 2.5 units, so at 32 or 64 pixels its one-unit outline covers whole pixel
    // columns; the corner radius is 6 of the 27 units.
    p.setPen(outline(c.darker(125), 1.0));
    p.setBrush(shaded(c, 2, 30));
    p.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 6, 6);
}

void paintBit(QPainter &p, int index)
{
    switch (index) {
    case 0: { // connections: three linked nodes
        paintTile(p, Teal);
        const QPointF a(16, 9), b(9.5, 22), c(22.5, 22);
        p.setPen(outline(Qt::white, 2.0));
        p.drawLine(a, b);
        p.drawLine(a, c);
        p.drawLine(b, c);
        p.setPen(outline(Teal.darker(125), 1.2));
        p.setBrush(Qt::white);
        // The nodes are drawn after the lines so each circle covers the line ends meeting at it.
        for (const QPointF &n : {a, b, c})
            p.drawEllipse(n, 3.6, 3.6);
        break;
    }
    case 1: { // favourites: star
        paintTile(p, Amber);
        p.setPen(outline(AmberDark.darker(110), 1.0));
        p.setBrush(Qt::white);
        p.drawPath(starPath(QPointF(16, 17), 10.5, 4.4));
        break;
    }
    case 2: { // options: gear
        paintTile(p, Slate);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(gearPath(QPointF(16, 16), 10.5, 7.6, 3.4, 8));
        break;
    }
    case 3: { // download list: down arrow over a tray
        paintTile(p, Blue);
        QPainterPath arrow;
        arrow.moveTo(13, 6.5);
        arrow.lineTo(19, 6.5);
        arrow.lineTo(19, 14);
        arrow.lineTo(23.5, 14);
        arrow.lineTo(16, 21.5);
        arrow.lineTo(8.5, 14);
        arrow.lineTo(13, 14);
        arrow.closeSubpath();
        // The one-unit white pen around the white fill widens the arrow by half a unit on every
        // side.
        p.setPen(outline(Qt::white, 1.0));
        p.setBrush(Qt::white);
        p.drawPath(arrow);
        p.setPen(outline(Qt::white, 2.4));
        p.setBrush(Qt::NoBrush);
        QPainterPath tray;
        tray.moveTo(8, 21);
        tray.lineTo(8, 25);
        tray.lineTo(24, 25);
        tray.lineTo(24, 21);
        // The tray is an open path without a brush, so only its three sides are stroked; the
        // arrow's point at y 21.5 reaches past the tray's top at 21.
        p.drawPath(tray);
        break;
    }
    case 4: { // spare: a list
        paintTile(p, Violet);
        p.setPen(outline(Qt::white, 2.4));
        for (qreal y : {10.5, 16.0, 21.5}) {
            // drawPoint with the 2.4-unit round-capped pen paints each bullet as a round dot.
            p.drawPoint(QPointF(10, y));
            p.drawLine(QPointF(14, y), QPointF(23, y));
        }
        break;
    }
    default:
        break;
    }
}

// The application icon on a 256 x 256 grid; velmo2.svg draws the same picture.
void paintApp(QPainter &p)
{
    QLinearGradient bg(0, 16, 0, 240);
    bg.setColorAt(0, QColor(0x3d, 0x8e, 0xe8));
    bg.setColorAt(1, QColor(0x1c, 0x58, 0xa3));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(16, 16, 224, 224), 48, 48);

    QPainterPath arrow;
    arrow.moveTo(104, 52);
    arrow.lineTo(152, 52);
    arrow.lineTo(152, 120);
    arrow.lineTo(188, 120);
    arrow.lineTo(128, 180);
    arrow.lineTo(68, 120);
    arrow.lineTo(104, 120);
    arrow.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(arrow);

    QPainterPath tray;
    tray.moveTo(60, 168);
    tray.lineTo(60, 204);
    tray.lineTo(196, 204);
    tray.lineTo(196, 168);
    QPen trayPen(QColor(0xff, 0xff, 0xff), 18);
    trayPen.setCapStyle(Qt::RoundCap);
    trayPen.setJoinStyle(Qt::RoundJoin);
    p.setPen(trayPen);
    p.setBrush(Qt::NoBrush);
    // The tray is stroked after the arrow, and its upper ends at y 168 lie above the arrow's point
    // at 180, so the arrow appears to drop into it.
    p.drawPath(tray);

    // Motion lines on both sides of the arrow.
    QPen speed(QColor(0xff, 0xff, 0xff, 150), 8);
    speed.setCapStyle(Qt::RoundCap);
    p.setPen(speed);
    p.drawLine(QPointF(52, 70), QPointF(84, 70));
    p.drawLine(QPointF(44, 92), QPointF(84, 92));
    p.drawLine(QPointF(172, 70), QPointF(204, 70));
    p.drawLine(QPointF(172, 92), QPointF(212, 92));
}

bool render(const QString &path, int pixels, qreal grid,
            const std::function<void(QPainter &)> &draw)
{
    // A new QImage holds undefined pixels, so it is filled with transparency before anything is
    // painted.
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so its destructor ends painting before the image is
        // saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Scaling by pixels / grid lets each drawing use grid units at any size: a 16-unit icon
        // rendered at 32 pixels is drawn at a scale of 2.
        p.scale(pixels / grid, pixels / grid);
        draw(p);
    }
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The application is built before argc is checked, so Qt's own options such as -platform are
    // taken out of argc and argv and do not count as arguments.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <res/icons folder>\n", argv[0]);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // mkpath's result is not checked; a folder that cannot be made shows up as a failed save in
    // render.
    for (const char *sub : {"sam", "bit", "app"})
        root.mkpath(QLatin1String(sub));

    bool ok = true;
    for (int i = 0; i < 16; ++i) {
        const QString base =
            root.filePath(QStringLiteral("sam/%1").arg(i, 2, 10, QLatin1Char('0')));
        auto draw = [i](QPainter &p) { paintSam(p, i); };
        // render comes before && ok so every image is still attempted after a failure, while ok
        // stays false once anything fails.
        ok = render(base + QStringLiteral(".png"), 16, 16, draw) && ok;
        ok = render(base + QStringLiteral("@2x.png"), 32, 16, draw) && ok;
    }
    for (int i = 0; i < 5; ++i) {
        const QString base = root.filePath(QStringLiteral("bit/%1").arg(i));
        auto draw = [i](QPainter &p) { paintBit(p, i); };
        ok = render(base + QStringLiteral(".png"), 32, 32, draw) && ok;
        ok = render(base + QStringLiteral("@2x.png"), 64, 32, draw) && ok;
    }
    ok = render(root.filePath(QStringLiteral("app/velmo2.png")), 256, 256, paintApp) && ok;
    // Exit code 0 means all 43 files were written, 1 that at least one save failed, and 2 a wrong
    // argument count.
    return ok ? 0 : 1;
}
