#pragma once

#include <QPointer>
#include <QUrl>

#include <memory>

class DistancedItemsUrlController;
class FavoritesClientAPI;
class FolvaneSettings;
class MemoryManager;
class OrderDesk;
class PageWidgetManager;
class PagePdfStore;
class QNetworkAccessManager;
class ReadingPositions;
class ViewerDialogs;

// What an embedding page says about one document: its address, the page to open, the page count
// when the page knows it, what the reader may do and how often the reading session is checked.
struct DocumentParameters
{
    QUrl url;
    int firstPage = 1;
    // Whether the page asked for firstPage; otherwise the page last read is shown first.
    bool firstPageGiven = false;
    int pagesCount = -1;
    bool printAllowed = false;
    bool copyAllowed = false;
    bool orderAllowed = true;
    double sessionPeriodMinutes = 0;
};

// The shared services a document viewer works with; the application's start-up passes them in.
// Without a network manager nothing is requested; without settings the viewer reads the settings
// file directly; without a memory manager or desk nothing is freed or ordered; without a page store
// every page view downloads its page; without mark registries the viewer has no bookmarks and no
// cart marks; without dialogs the viewer asks with the real ones.
struct ViewerServices
{
    QNetworkAccessManager *network = nullptr;
    FolvaneSettings *settings = nullptr;
    MemoryManager *memory = nullptr;
    PagePdfStore *pages = nullptr;
    QPointer<OrderDesk> desk;
    // The shared fetch queue of the single-page widgets a store page embeds.
    PageWidgetManager *pageWidgets = nullptr;
    // The bookmark and cart sets of the documents, shared by every viewer of a document.
    FavoritesClientAPI *bookmarkRegistry = nullptr;
    DistancedItemsUrlController *cartRegistry = nullptr;
    // The viewers' modal questions (bookmark comment, page set, warnings); shared so that a question
    // still open keeps them while its viewer goes.
    std::shared_ptr<ViewerDialogs> dialogs;
    // The page last read of each document; without it every document opens at its first page.
    ReadingPositions *positions = nullptr;
};
