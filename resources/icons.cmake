# Resource name -> theme icon. Included by CMakeLists.txt, which defines the macros:
#   folvane_icon(<name> <theme svg> <size>)
#   folvane_emblem_icon(<name> <theme svg> <size> <theme emblem svg> <emblem size>)
#   folvane_frames(<name pattern with %1> <theme strip svg> <size> <frames in strip> <count>)
#   folvane_animation(<name> <theme strip svg> <size> <frames in strip> <delay ms> [<background name>])
# Keep README.md's table in step with this list, and tests/resources/tst_resources.cpp, which loads
# every name.

# Application icon and logo: a document with a lock.
folvane_icon(MainIcon/16.png mimetypes/32/application-pgp-encrypted.svg 16)
folvane_icon(MainIcon/32.png mimetypes/32/application-pgp-encrypted.svg 32)
folvane_icon(MainIcon/48.png mimetypes/64/application-pgp-encrypted.svg 48)
folvane_icon(MainIcon/256.png mimetypes/64/application-pgp-encrypted.svg 256)
folvane_icon(MainIcon/512.png mimetypes/64/application-pgp-encrypted.svg 512)
folvane_icon(Logo.png mimetypes/64/application-pgp-encrypted.svg 64)

# Main window, document tool bar and context menus.
folvane_icon(icons/actions/Settings.png actions/22/configure.svg 22)
folvane_icon(icons/actions/Exit.png actions/22/application-exit.svg 22)
folvane_icon(icons/actions/OpenNewTab.png actions/22/tab-new.svg 22)
folvane_icon(icons/actions/Fullscreen.png actions/22/view-fullscreen.svg 22)
folvane_icon(icons/actions/HorzButton.png actions/22/go-down.svg 22)
folvane_icon(icons/actions/AddFavourites.png actions/22/favorite.svg 22)
folvane_emblem_icon(icons/actions/DelFavourites.png actions/22/favorite.svg 22 emblems/16/emblem-remove.svg 12)
folvane_icon(icons/actions/CloseTab.png actions/16/tab-close.svg 16)
folvane_icon(icons/actions/Print.png actions/22/document-print.svg 22)
folvane_icon(icons/actions/Copy.png actions/22/edit-copy.svg 22)
folvane_icon(icons/actions/Refresh.png actions/22/view-refresh.svg 22)
folvane_icon(icons/actions/MoveFirst.png actions/22/go-first-view-page.svg 22)
folvane_icon(icons/actions/MovePrev.png actions/22/go-previous-view-page.svg 22)
folvane_icon(icons/actions/MoveNext.png actions/22/go-next-view-page.svg 22)
folvane_icon(icons/actions/MoveLast.png actions/22/go-last-view-page.svg 22)
folvane_icon(icons/actions/ZoomIn.png actions/22/zoom-in.svg 22)
folvane_icon(icons/actions/ZoomOut.png actions/22/zoom-out.svg 22)
folvane_icon(icons/actions/ZoomWidth.png actions/22/zoom-fit-width.svg 22)
folvane_icon(icons/actions/ZoomPage.png actions/22/zoom-fit-page.svg 22)
folvane_icon(icons/actions/RotateLeft.png actions/22/object-rotate-left.svg 22)
folvane_icon(icons/actions/RotateRight.png actions/22/object-rotate-right.svg 22)
folvane_icon(icons/actions/Invert.png actions/22/color-mode-invert-image.svg 22)
folvane_icon(icons/actions/AddBookmark.png actions/22/bookmark-new.svg 22)
folvane_icon(icons/actions/RemoveBookmark.png actions/22/bookmark-remove.svg 22)
folvane_icon(icons/actions/ThumbBookmark.png actions/16/flag-red.svg 16)

# Tab bar progress frames and the page widget's waiting animation.
folvane_frames(icons/progress/shoot%1.png animations/16/process-working.svg 16 15 8)
folvane_animation(icons/progress/Progress.mng animations/22/process-working.svg 44 15 66)

# Browser widget tool bar and the error and certificate pages.
folvane_icon(BrowserWidget/back.png actions/22/go-previous.svg 22)
folvane_icon(BrowserWidget/forward.png actions/22/go-next.svg 22)
folvane_icon(BrowserWidget/refresh.png actions/22/view-refresh.svg 22)
folvane_icon(BrowserWidget/stop.png actions/22/process-stop.svg 22)
folvane_icon(status/Alert.png status/22/dialog-warning.svg 22)

# Document widget: side panel, page view and thumbnails, search results.
folvane_icon(DocumentWidget/TabLeft.png actions/16/arrow-left.svg 16)
folvane_icon(DocumentWidget/TabRight.png actions/16/arrow-right.svg 16)
folvane_icon(DocumentWidget/TabDown.png actions/16/arrow-down.svg 16)
folvane_icon(DocumentWidget/AccessDenied.png status/64/security-low.svg 128)
folvane_icon(DocumentWidget/AccessDeniedSmall.png status/64/security-low.svg 32)
folvane_icon(DocumentWidget/ErrorLoading.png status/64/dialog-error.svg 128)
folvane_icon(DocumentWidget/ErrorLoadingSmall.png status/64/dialog-error.svg 32)
folvane_icon(DocumentWidget/SearchResultPage.png actions/16/view-pages-single.svg 16)

# Shopping cart actions and popup.
folvane_icon(cart/basket48.png actions/22/amarok_cart_view.svg 48)
folvane_emblem_icon(cart/basketCheck48.png actions/22/amarok_cart_view.svg 48 emblems/22/emblem-success.svg 22)
folvane_emblem_icon(cart/basketFail48.png actions/22/amarok_cart_view.svg 48 emblems/22/emblem-error.svg 22)
folvane_icon(cart/basketPlus24.png actions/22/amarok_cart_add.svg 24)
folvane_icon(cart/basketMinus24.png actions/22/amarok_cart_remove.svg 24)
folvane_animation(cart/ShoppingCart.mng animations/22/process-working.svg 22 15 66 cart/basket48.png)

# Operations panel and the tab close button.
folvane_icon(operationsPanel/abortOperation.png actions/16/process-stop.svg 16)
folvane_icon(operationsPanel/deleteOperation.png actions/16/edit-delete.svg 16)
folvane_icon(operationsPanel/titlebar/closePanel.png actions/16/window-close.svg 16)
folvane_icon(operationsPanel/titlebar/clearSuccessful.png actions/16/edit-clear-history.svg 16)
folvane_icon(operationsPanel/titlebar/clearFinished.png actions/16/edit-clear-list.svg 16)
