/*
 * Paints and measures an item's text as HTML. Both methods load the styled item text into a
 * QTextDocument. paint() lets the style draw the item without its text and then draws the document
 * into the style's text rectangle; sizeHint() lays the document out at the item's width.
 */
#include "viewer/labeldelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>

void LabelDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    QTextDocument document;
    document.setHtml(item.text);
    // Cleared so the style draws the background, selection and icon but not the raw markup.
    item.text.clear();
    QStyle *style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

    QAbstractTextDocumentLayout::PaintContext context;
    // Selected rows take the highlighted-text colour, to stay readable on the selection
    // background.
    if (item.state & QStyle::State_Selected)
        context.palette.setColor(QPalette::Text,
                                 item.palette.color(QPalette::Active, QPalette::HighlightedText));
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    painter->save();
    painter->translate(text.topLeft());
    // The clip is set after the translation, so text longer than the rectangle is cut at its edge.
    painter->setClipRect(text.translated(-text.topLeft()));
    document.documentLayout()->draw(painter, context);
    painter->restore();
}

QSize LabelDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    QTextDocument document;
    document.setHtml(item.text);
    document.setTextWidth(item.rect.width());
    return QSize(int(document.idealWidth()), int(document.size().height()));
}
