<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Version %1</source>
        <translation>Версия %1</translation>
    </message>
    <message>
        <source>Copyright © %1 OMBRI. All rights reserved.</source>
        <translation>© OMBRI, %1. Все права защищены.</translation>
    </message>
    <message>
        <source>This product is distributed under the terms of the &lt;a href=&quot;%1&quot;&gt;licence agreement&lt;/a&gt;.</source>
        <translation>Продукт распространяется на условиях &lt;a href=&quot;%1&quot;&gt;лицензионного соглашения&lt;/a&gt;.</translation>
    </message>
</context>
<context>
    <name>BookmarksController</name>
    <message>
        <source>Synchronizing bookmarks, please wait...</source>
        <translation>Синхронизация закладок, подождите...</translation>
    </message>
    <message>
        <source>Adding a bookmark</source>
        <translation>Добавление закладки</translation>
    </message>
    <message>
        <source>Enter a bookmark comment:</source>
        <translation>Введите комментарий к закладке:</translation>
    </message>
    <message>
        <source>Remove bookmark</source>
        <translation>Удалить закладку</translation>
    </message>
    <message>
        <source>Add bookmark</source>
        <translation>Добавить закладку</translation>
    </message>
</context>
<context>
    <name>BrowserWidget</name>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Вперёд</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Refresh page</source>
        <translation>Обновить страницу</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Остановить</translation>
    </message>
    <message>
        <source>Stop loading</source>
        <translation>Остановить загрузку</translation>
    </message>
    <message>
        <source>Esc</source>
        <translation>Esc</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Печать</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>Печать...</translation>
    </message>
    <message>
        <source>Copy Link</source>
        <translation>Копировать ссылку</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Копировать</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Вставить</translation>
    </message>
    <message>
        <source>Waiting %1 ... </source>
        <translation>Ожидание %1 ... </translation>
    </message>
    <message>
        <source>Loading %1% (%2 %3)...</source>
        <translation>Загрузка %1% (%2 %3)...</translation>
    </message>
    <message>
        <source>Finished loading</source>
        <translation>Загрузка завершена</translation>
    </message>
    <message>
        <source>Open link</source>
        <translation>Открыть ссылку</translation>
    </message>
    <message>
        <source>Open link in New Tab</source>
        <translation>Открыть ссылку в новой вкладке</translation>
    </message>
    <message>
        <source>Print page</source>
        <translation>Печать страницы</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Адрес</translation>
    </message>
</context>
<context>
    <name>CartController</name>
    <message>
        <source>Synchronizing shopping cart, please wait...</source>
        <translation>Синхронизация корзины, подождите...</translation>
    </message>
    <message>
        <source>Select pages to add to shopping cart</source>
        <translation>Выберите страницы для добавления в корзину</translation>
    </message>
    <message>
        <source>Select pages to remove from shopping cart</source>
        <translation>Выберите страницы для удаления из корзины</translation>
    </message>
    <message>
        <source>There are no selected pages to add to shopping cart.</source>
        <translation>Нет выбранных страниц для добавления в корзину.</translation>
    </message>
    <message>
        <source>There are no selected pages to remove from shopping cart.</source>
        <translation>Нет выбранных страниц для удаления из корзины.</translation>
    </message>
</context>
<context>
    <name>ClearLocalData</name>
    <message>
        <source>Clear private data</source>
        <translation>Очистка личных данных</translation>
    </message>
    <message>
        <source>Clear the following items:</source>
        <translation>Очистить следующие элементы:</translation>
    </message>
    <message>
        <source>&amp;Cookies</source>
        <translation>&amp;Cookie-файлы</translation>
    </message>
    <message>
        <source>C&amp;ache</source>
        <translation>&amp;Кэш</translation>
    </message>
    <message>
        <source>Clear &amp;Saved Data</source>
        <translation>&amp;Очистить сохранённые данные</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>О&amp;тмена</translation>
    </message>
</context>
<context>
    <name>CommonTask</name>
    <message>
        <source>Network error</source>
        <translation>Ошибка сети</translation>
    </message>
    <message>
        <source>Access denied</source>
        <translation>Доступ запрещён</translation>
    </message>
    <message>
        <source>Status code: %1, server replied: %2</source>
        <translation>Код состояния: %1, ответ сервера: %2</translation>
    </message>
    <message>
        <source>Internal error code: %1, details: %2</source>
        <translation>Внутренний код ошибки: %1, подробности: %2</translation>
    </message>
</context>
<context>
    <name>ContinuousPictures</name>
    <message>
        <source>Loading...</source>
        <translation>Загрузка...</translation>
    </message>
    <message>
        <source>Access is denied</source>
        <translation>Доступ запрещён</translation>
    </message>
    <message>
        <source>Error loading page
%1</source>
        <translation>Ошибка загрузки страницы
%1</translation>
    </message>
</context>
<context>
    <name>CopyTask</name>
    <message>
        <source>Checking permissions ...</source>
        <translation>Проверка прав ...</translation>
    </message>
    <message>
        <source>Checking copy permissions failed</source>
        <translation>Не удалось проверить права на копирование</translation>
    </message>
    <message>
        <source>You have no permissions for copy</source>
        <translation>У вас нет прав на копирование</translation>
    </message>
    <message>
        <source>Restricted pages: %1</source>
        <translation>Недоступные страницы: %1</translation>
    </message>
    <message>
        <source>All pages were processed</source>
        <translation>Все страницы обработаны</translation>
    </message>
    <message>
        <source>Error saving page: %1</source>
        <translation>Ошибка сохранения страницы: %1</translation>
    </message>
    <message>
        <source>Error description: %1</source>
        <translation>Описание ошибки: %1</translation>
    </message>
    <message>
        <source>Copying page: %1</source>
        <translation>Копирование страницы: %1</translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n pages were saved to the file</source>
        <translation>
            <numerusform>В файл сохранено %1 из %n страницы</numerusform>
            <numerusform>В файл сохранено %1 из %n страниц</numerusform>
            <numerusform>В файл сохранено %1 из %n страниц</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DocumentWidget</name>
    <message>
        <source>QToolBox {background-color: palette(window);}</source>
        <translation>QToolBox {background-color: palette(window);}</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Search text :</source>
        <translation>Искать текст :</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Thumbnails</source>
        <translation>Миниатюры</translation>
    </message>
    <message>
        <source>QListView { 
background-color: gray;
}</source>
        <translation>QListView { 
background-color: gray;
}</translation>
    </message>
    <message>
        <source>#widget {background-color: palette(window);}</source>
        <translation>#widget {background-color: palette(window);}</translation>
    </message>
    <message>
        <source>/</source>
        <translation>/</translation>
    </message>
    <message>
        <source>QGraphicsView{
background-color: gray;
}</source>
        <translation>QGraphicsView{
background-color: gray;
}</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Печать</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <source>Move first</source>
        <translation>В начало</translation>
    </message>
    <message>
        <source>Ctrl+Home</source>
        <translation>Ctrl+Home</translation>
    </message>
    <message>
        <source>Move previous</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>PgUp</source>
        <translation>PgUp</translation>
    </message>
    <message>
        <source>Move next</source>
        <translation>Вперёд</translation>
    </message>
    <message>
        <source>PgDown</source>
        <translation>PgDown</translation>
    </message>
    <message>
        <source>Move last</source>
        <translation>В конец</translation>
    </message>
    <message>
        <source>Ctrl+End</source>
        <translation>Ctrl+End</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Увеличить</translation>
    </message>
    <message>
        <source>Ctrl++</source>
        <translation>Ctrl++</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Уменьшить</translation>
    </message>
    <message>
        <source>Ctrl+-</source>
        <translation>Ctrl+-</translation>
    </message>
    <message>
        <source>Rotate right</source>
        <translation>Повернуть вправо</translation>
    </message>
    <message>
        <source>Rotate page clockwise</source>
        <translation>Повернуть страницу по часовой стрелке</translation>
    </message>
    <message>
        <source>Ctrl+Shift+R</source>
        <translation>Ctrl+Shift+R</translation>
    </message>
    <message>
        <source>Rotate left</source>
        <translation>Повернуть влево</translation>
    </message>
    <message>
        <source>Rotate page counterclockwise</source>
        <translation>Повернуть страницу против часовой стрелки</translation>
    </message>
    <message>
        <source>Ctrl+Shift+L</source>
        <translation>Ctrl+Shift+L</translation>
    </message>
    <message>
        <source>Invert</source>
        <translation>Инверсия</translation>
    </message>
    <message>
        <source>Invert colors</source>
        <translation>Инвертировать цвета</translation>
    </message>
    <message>
        <source>Ctrl+I</source>
        <translation>Ctrl+I</translation>
    </message>
    <message>
        <source>Zoom width</source>
        <translation>По ширине</translation>
    </message>
    <message>
        <source>Zoom to fit page&apos;s width</source>
        <translation>Масштаб по ширине страницы</translation>
    </message>
    <message>
        <source>Ctrl+W</source>
        <translation>Ctrl+W</translation>
    </message>
    <message>
        <source>Zoom page</source>
        <translation>Страница целиком</translation>
    </message>
    <message>
        <source>Zoom to fit the whole page</source>
        <translation>Масштаб по размеру всей страницы</translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <translation>Ctrl+E</translation>
    </message>
    <message>
        <source>Print current page</source>
        <translation>Печать текущей страницы</translation>
    </message>
    <message>
        <source>Print selected pages</source>
        <translation>Печать выбранных страниц</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Копировать</translation>
    </message>
    <message>
        <source>Ctrl+Shift+C</source>
        <translation>Ctrl+Shift+C</translation>
    </message>
    <message>
        <source>Copy current page</source>
        <translation>Копировать текущую страницу</translation>
    </message>
    <message>
        <source>Copy selected pages</source>
        <translation>Копировать выбранные страницы</translation>
    </message>
    <message>
        <source>Refresh page</source>
        <translation>Обновить страницу</translation>
    </message>
    <message>
        <source>Refresh current page</source>
        <translation>Обновить текущую страницу</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>Add to shopping cart</source>
        <translation>Добавить в корзину</translation>
    </message>
    <message>
        <source>Add selected pages to shopping cart</source>
        <translation>Добавить выбранные страницы в корзину</translation>
    </message>
    <message>
        <source>Add current page to shopping cart</source>
        <translation>Добавить текущую страницу в корзину</translation>
    </message>
    <message>
        <source>Add bookmark</source>
        <translation>Добавить закладку</translation>
    </message>
    <message>
        <source>Remove bookmark</source>
        <translation>Удалить закладку</translation>
    </message>
    <message>
        <source>Add Bookmark</source>
        <translation>Добавить закладку</translation>
    </message>
    <message>
        <source>Remove from shopping cart</source>
        <translation>Удалить из корзины</translation>
    </message>
    <message>
        <source>Remove current page from shopping cart</source>
        <translation>Удалить текущую страницу из корзины</translation>
    </message>
    <message>
        <source>Remove selected pages from shopping cart</source>
        <translation>Удалить выбранные страницы из корзины</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>Масштаб</translation>
    </message>
    <message>
        <source>Single page</source>
        <translation>Одна страница</translation>
    </message>
    <message>
        <source>Continuous</source>
        <translation>Непрерывно</translation>
    </message>
    <message>
        <source>Two pages</source>
        <translation>Две страницы</translation>
    </message>
    <message>
        <source>Page layout</source>
        <translation>Расположение страниц</translation>
    </message>
    <message>
        <source>Document pages</source>
        <translation>Страницы документа</translation>
    </message>
</context>
<context>
    <name>DownloadTask</name>
    <message>
        <source>b</source>
        <translation>Б</translation>
    </message>
    <message>
        <source>Kb</source>
        <translation>КБ</translation>
    </message>
    <message>
        <source>Mb</source>
        <translation>МБ</translation>
    </message>
    <message>
        <source>Gb</source>
        <translation>ГБ</translation>
    </message>
    <message>
        <source>Tb</source>
        <translation>ТБ</translation>
    </message>
    <message>
        <source>Unable to write data to file: %1</source>
        <translation>Не удаётся записать данные в файл: %1</translation>
    </message>
    <message>
        <source>Downloaded: %1 from %2</source>
        <translation>Загружено: %1 из %2</translation>
    </message>
    <message>
        <source>Network error</source>
        <translation>Ошибка сети</translation>
    </message>
    <message>
        <source>Downloaded: %1 from %1</source>
        <translation>Загружено: %1 из %1</translation>
    </message>
    <message>
        <source>Download completed</source>
        <translation>Загрузка завершена</translation>
    </message>
    <message>
        <source>The downloaded document is empty</source>
        <translation>Загруженный документ пуст</translation>
    </message>
</context>
<context>
    <name>EditTextDialog</name>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>FolvPageReplyParent</name>
    <message>
        <source>Error: rendering the page took too long</source>
        <translation>Ошибка: отрисовка страницы заняла слишком много времени</translation>
    </message>
    <message>
        <source>Error: the page renderer stopped on this page</source>
        <translation>Ошибка: программа отрисовки остановилась на этой странице</translation>
    </message>
    <message>
        <source>Error: the page renderer could not be started</source>
        <translation>Ошибка: не удалось запустить программу отрисовки страниц</translation>
    </message>
    <message>
        <source>Error: unable to save image to buffer</source>
        <translation>Ошибка: не удалось сохранить изображение в буфер</translation>
    </message>
</context>
<context>
    <name>FolvaneApplication</name>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
</context>
<context>
    <name>GeneralSettingsWidget</name>
    <message>
        <source>Application settings</source>
        <translation>Настройки приложения</translation>
    </message>
    <message>
        <source>Interface language:</source>
        <translation>Язык интерфейса:</translation>
    </message>
</context>
<context>
    <name>GraphicsViewPrivate</name>
    <message>
        <source>Access is denied</source>
        <translation>Доступ запрещён</translation>
    </message>
</context>
<context>
    <name>LongTimeOperationItem</name>
    <message>
        <source>Print</source>
        <translation>Печать</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Копирование</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Загрузка</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>Заказ</translation>
    </message>
    <message>
        <source>Not implemented</source>
        <translation>Не реализовано</translation>
    </message>
</context>
<context>
    <name>LongTimeOperationManager</name>
    <message>
        <source>Operation</source>
        <translation>Операция</translation>
    </message>
    <message>
        <source>Creation time</source>
        <translation>Время создания</translation>
    </message>
    <message>
        <source>Document info</source>
        <translation>Документ</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Состояние</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Сведения</translation>
    </message>
    <message>
        <source>Progress bar</source>
        <translation>Ход выполнения</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Прервать</translation>
    </message>
    <message>
        <source>Abort operation</source>
        <translation>Прервать операцию</translation>
    </message>
    <message>
        <source>Operation aborted</source>
        <translation>Операция прервана</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Ход выполнения</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Folvane</source>
        <translation>Folvane</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>Navigation</source>
        <translation>Навигация</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Панель инструментов</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>Open New Tab</source>
        <translation>Новая вкладка</translation>
    </message>
    <message>
        <source>Open new tab with home page</source>
        <translation>Открыть новую вкладку с домашней страницей</translation>
    </message>
    <message>
        <source>Ctrl+T</source>
        <translation>Ctrl+T</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Information about program</source>
        <translation>Сведения о программе</translation>
    </message>
    <message>
        <source>License Agreement</source>
        <translation>Лицензионное соглашение</translation>
    </message>
    <message>
        <source>Read License Agreement</source>
        <translation>Прочитать лицензионное соглашение</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Содержание</translation>
    </message>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>Fullscreen</source>
        <translation>Полноэкранный режим</translation>
    </message>
    <message>
        <source>F11</source>
        <translation>F11</translation>
    </message>
    <message>
        <source>Expand toolbar</source>
        <translation>Развернуть панель инструментов</translation>
    </message>
    <message>
        <source>Operations panel</source>
        <translation>Панель операций</translation>
    </message>
    <message>
        <source>Clear private data</source>
        <translation>Очистка личных данных</translation>
    </message>
    <message>
        <source>Shopping cart</source>
        <translation>Корзина</translation>
    </message>
    <message>
        <source>Report a problem</source>
        <translation>Сообщить о проблеме</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>Проверить обновления</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Избранное</translation>
    </message>
    <message>
        <source>Open favorites documents list</source>
        <translation>Открыть список избранных документов</translation>
    </message>
    <message>
        <source>Add to favorites</source>
        <translation>Добавить в избранное</translation>
    </message>
    <message>
        <source>Add document to favorites list</source>
        <translation>Добавить документ в список избранного</translation>
    </message>
    <message>
        <source>Remove from favorites</source>
        <translation>Удалить из избранного</translation>
    </message>
    <message>
        <source>Remove document from favorites list</source>
        <translation>Удалить документ из списка избранного</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>Руководство пользователя</comment>
        <translation>Справка</translation>
    </message>
</context>
<context>
    <name>OrderDesk</name>
    <message>
        <source>%1, Pages: %2</source>
        <translation>%1, страницы: %2</translation>
    </message>
    <message>
        <source>Enter filename to save</source>
        <translation>Введите имя файла для сохранения</translation>
    </message>
    <message>
        <source>Downloading ... </source>
        <translation>Загрузка ... </translation>
    </message>
    <message>
        <source>Saving to: %1</source>
        <translation>Сохранение в: %1</translation>
    </message>
    <message>
        <source>Choose file to save</source>
        <translation>Выберите файл для сохранения</translation>
    </message>
    <message>
        <source>Download refused</source>
        <translation>Загрузка отклонена</translation>
    </message>
    <message>
        <source>Documents are downloaded only from the store&apos;s secure site %1</source>
        <translation>Документы загружаются только с защищённого сайта магазина %1</translation>
    </message>
    <message>
        <source>Pdf files (*.pdf);;All Files (*.*)</source>
        <translation>Файлы PDF (*.pdf);;Все файлы (*.*)</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>Все файлы (*.*)</translation>
    </message>
</context>
<context>
    <name>OrderTask</name>
    <message>
        <source>Network error</source>
        <translation>Ошибка сети</translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation>Подготовка...</translation>
    </message>
    <message>
        <source>Parsing order data error</source>
        <translation>Ошибка разбора данных заказа</translation>
    </message>
    <message>
        <source>Pending...</source>
        <translation>Ожидание...</translation>
    </message>
    <message>
        <source>Successfuly finished</source>
        <translation>Успешно завершено</translation>
    </message>
    <message>
        <source>Finished with errors. Unfold item for details</source>
        <translation>Завершено с ошибками. Раскройте строку, чтобы увидеть подробности</translation>
    </message>
    <message>
        <source>Prepare for executing next task</source>
        <translation>Подготовка к следующей задаче</translation>
    </message>
    <message>
        <source>Printer is not selected</source>
        <translation>Принтер не выбран</translation>
    </message>
    <message>
        <source>Filename is not entered</source>
        <translation>Имя файла не введено</translation>
    </message>
    <message>
        <source>Operation is not available</source>
        <translation>Операция недоступна</translation>
    </message>
    <message>
        <source>Page %1 is not in the document %2</source>
        <translation>Страницы %1 нет в документе %2</translation>
    </message>
    <message>
        <source>Document address refused</source>
        <translation>Адрес документа отклонён</translation>
    </message>
    <message>
        <source>Only documents of the store&apos;s secure site %1 are processed</source>
        <translation>Обрабатываются только документы с защищённого сайта магазина %1</translation>
    </message>
    <message numerus="yes">
        <source>Executing %1 from %n tasks</source>
        <translation>
            <numerusform>Выполняется задача %1 из %n</numerusform>
            <numerusform>Выполняется задача %1 из %n</numerusform>
            <numerusform>Выполняется задача %1 из %n</numerusform>
        </translation>
    </message>
    <message>
        <source>Operation aborted</source>
        <translation>Операция прервана</translation>
    </message>
</context>
<context>
    <name>PageDisplay</name>
    <message>
        <source>Loading...</source>
        <translation>Загрузка...</translation>
    </message>
    <message>
        <source>Error loading page
%1</source>
        <translation>Ошибка загрузки страницы
%1</translation>
    </message>
</context>
<context>
    <name>PageLoader</name>
    <message>
        <source>Server replied: %1</source>
        <translation>Ответ сервера: %1</translation>
    </message>
</context>
<context>
    <name>PageOrders</name>
    <message>
        <source>Select pages to print</source>
        <translation>Выберите страницы для печати</translation>
    </message>
    <message>
        <source>Select pages to copy</source>
        <translation>Выберите страницы для копирования</translation>
    </message>
    <message>
        <source>There are no selected pages to print.</source>
        <translation>Не выбраны страницы для печати.</translation>
    </message>
    <message>
        <source>There are no selected pages to copy.</source>
        <translation>Не выбраны страницы для копирования.</translation>
    </message>
</context>
<context>
    <name>PageWidget</name>
    <message>
        <source>Access is denied</source>
        <translation>Доступ запрещён</translation>
    </message>
    <message>
        <source>No network</source>
        <translation>Нет сети</translation>
    </message>
    <message>
        <source>Error loading page
Server replied: %1</source>
        <translation>Ошибка загрузки страницы
Ответ сервера: %1</translation>
    </message>
    <message>
        <source>Error loading page
%1</source>
        <translation>Ошибка загрузки страницы
%1</translation>
    </message>
</context>
<context>
    <name>PrintTask</name>
    <message>
        <source>Checking permissions...</source>
        <translation>Проверка прав...</translation>
    </message>
    <message>
        <source>Checking print permissions failed</source>
        <translation>Не удалось проверить права на печать</translation>
    </message>
    <message>
        <source>You have no permissions for print</source>
        <translation>У вас нет прав на печать</translation>
    </message>
    <message>
        <source>Restricted pages: %1</source>
        <translation>Недоступные страницы: %1</translation>
    </message>
    <message>
        <source>Preparing printer...</source>
        <translation>Подготовка принтера...</translation>
    </message>
    <message>
        <source>All pages were processed</source>
        <translation>Все страницы обработаны</translation>
    </message>
    <message>
        <source>Printing page: %1</source>
        <translation>Печать страницы: %1</translation>
    </message>
    <message>
        <source>Printer error</source>
        <translation>Ошибка принтера</translation>
    </message>
    <message>
        <source>Error description: %1</source>
        <translation>Описание ошибки: %1</translation>
    </message>
</context>
<context>
    <name>ProxyAuthDialog</name>
    <message>
        <source>Authentication required</source>
        <translation>Требуется авторизация</translation>
    </message>
    <message>
        <source>Proxy &apos;%1&apos; requires authentication</source>
        <translation>Прокси-сервер &apos;%1&apos; требует авторизации</translation>
    </message>
    <message>
        <source>Username: </source>
        <translation>Пользователь: </translation>
    </message>
    <message>
        <source>Password: </source>
        <translation>Пароль: </translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>ProxySettingsModel</name>
    <message>
        <source>Choose from list...</source>
        <translation>Выбрать из списка...</translation>
    </message>
</context>
<context>
    <name>ProxySettingsWidget</name>
    <message>
        <source>Proxy settings</source>
        <translation>Настройки прокси-сервера</translation>
    </message>
    <message>
        <source>Automatically detect settings</source>
        <translation>Определять автоматически</translation>
    </message>
    <message>
        <source>Import from...</source>
        <translation>Импорт из...</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Тип:</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>Сервер:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Порт:</translation>
    </message>
    <message>
        <source>Authentication</source>
        <translation>Авторизация</translation>
    </message>
    <message>
        <source>Login:</source>
        <translation>Логин:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Пароль:</translation>
    </message>
    <message>
        <source>Direct connection</source>
        <translation>Прямое соединение</translation>
    </message>
    <message>
        <source>Http proxy</source>
        <translation>HTTP-прокси</translation>
    </message>
    <message>
        <source>Socks5 proxy</source>
        <translation>SOCKS5-прокси</translation>
    </message>
    <message>
        <source>Changes will take effect when you restart application</source>
        <translation>Изменения вступят в силу после перезапуска приложения</translation>
    </message>
    <message>
        <source>If you experience network connection issue you can &lt;a href=&quot;%1&quot;&gt;contact us&lt;/a&gt;</source>
        <translation>Если у вас возникли проблемы с сетевым подключением, вы можете &lt;a href=&quot;%1&quot;&gt;связаться с нами&lt;/a&gt;</translation>
    </message>
    <message>
        <source>No credential store is available: the proxy password is kept only until the application ends.</source>
        <translation>Хранилище паролей недоступно: пароль прокси-сервера хранится только до завершения работы приложения.</translation>
    </message>
</context>
<context>
    <name>SetOfPagesDialog</name>
    <message>
        <source>You should choose pages in range %1-%2.</source>
        <translation>Выберите страницы в диапазоне %1-%2.</translation>
    </message>
</context>
<context>
    <name>SetOfPagesDialogClass</name>
    <message>
        <source>Pages</source>
        <translation>Страницы</translation>
    </message>
    <message>
        <source>Range of pages (for example: 2-5,8,12-18) :</source>
        <translation>Диапазон страниц (например: 2-5,8,12-18) :</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Application settings</source>
        <translation>Настройки приложения</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>StandardPrintPerformer</name>
    <message>
        <source>Cannot start printing.</source>
        <translation>Не удаётся начать печать.</translation>
    </message>
    <message>
        <source>Printer is not active.</source>
        <translation>Принтер не активен.</translation>
    </message>
    <message>
        <source>Cannot send document to the printer.</source>
        <translation>Не удаётся отправить документ на принтер.</translation>
    </message>
    <message>
        <source>Cannot write the print job: %1</source>
        <translation>Не удаётся записать задание печати: %1</translation>
    </message>
</context>
<context>
    <name>TaskDialogs</name>
    <message numerus="yes">
        <source>Order %1: %n more documents are waiting. Cancel the rest of the order?</source>
        <translation>
            <numerusform>Заказ %1: ожидает ещё %n документ. Отменить оставшуюся часть заказа?</numerusform>
            <numerusform>Заказ %1: ожидают ещё %n документа. Отменить оставшуюся часть заказа?</numerusform>
            <numerusform>Заказ %1: ожидают ещё %n документов. Отменить оставшуюся часть заказа?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TextSearch</name>
    <message>
        <source>Error searching text. Server replied: %1</source>
        <translation>Ошибка поиска текста. Ответ сервера: %1</translation>
    </message>
    <message>
        <source>Nothing found</source>
        <translation>Ничего не найдено</translation>
    </message>
    <message>
        <source>Search result</source>
        <translation>Результаты поиска</translation>
    </message>
</context>
<context>
    <name>ThumbnailModel</name>
    <message>
        <source>Loading...</source>
        <translation>Загрузка...</translation>
    </message>
</context>
<context>
    <name>TitleBarWidget</name>
    <message>
        <source>Close panel</source>
        <translation>Закрыть панель</translation>
    </message>
    <message>
        <source>Close operations panel</source>
        <translation>Закрыть панель операций</translation>
    </message>
    <message>
        <source>Clear successful operations</source>
        <translation>Убрать успешные операции</translation>
    </message>
    <message>
        <source>Clear successfuly finished operations</source>
        <translation>Убрать успешно завершённые операции</translation>
    </message>
    <message>
        <source>Clear finished operations</source>
        <translation>Убрать завершённые операции</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Убрать</translation>
    </message>
    <message>
        <source>Clear operation</source>
        <translation>Убрать операцию</translation>
    </message>
</context>
<context>
    <name>ToolbarsManipulator</name>
    <message>
        <source>Adding items to shopping cart...</source>
        <translation>Добавление в корзину...</translation>
    </message>
    <message>
        <source>Removing items from shopping cart...</source>
        <translation>Удаление из корзины...</translation>
    </message>
    <message>
        <source>Items was added to shopping cart</source>
        <translation>Страницы добавлены в корзину</translation>
    </message>
    <message>
        <source>Items was removed from shopping cart</source>
        <translation>Страницы удалены из корзины</translation>
    </message>
    <message>
        <source>View shopping cart</source>
        <translation>Открыть корзину</translation>
    </message>
    <message>
        <source>Operations on shopping cart was failed</source>
        <translation>Не удалось изменить корзину</translation>
    </message>
    <message>
        <source>Hide message</source>
        <translation>Скрыть сообщение</translation>
    </message>
</context>
<context>
    <name>TranslationModel</name>
    <message>
        <source>Auto</source>
        <translation>Авто</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Английский</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Русский</translation>
    </message>
</context>
<context>
    <name>UpdaterWidget</name>
    <message>
        <source>&lt;center&gt;New version of Folvane is available: %1&lt;br/&gt;
You can download this version from the following url:&lt;br/&gt;
&lt;a href=&quot;%2&quot;&gt;%3&lt;/a&gt;&lt;/center&gt;</source>
        <translation>&lt;center&gt;Доступна новая версия Folvane: %1&lt;br/&gt;
Её можно загрузить по следующему адресу:&lt;br/&gt;
&lt;a href=&quot;%2&quot;&gt;%3&lt;/a&gt;&lt;/center&gt;</translation>
    </message>
    <message>
        <source>Folvane updating</source>
        <translation>Обновление Folvane</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>You are already have the latest version</source>
        <translation>У вас установлена последняя версия</translation>
    </message>
    <message>
        <source>Checking updates was failed</source>
        <translation>Не удалось проверить обновления</translation>
    </message>
    <message>
        <source>The update information could not be used</source>
        <translation>Не удалось использовать сведения об обновлении</translation>
    </message>
</context>
<context>
    <name>ViewerAccessibility</name>
    <message>
        <source>Page %1</source>
        <translation>Страница %1</translation>
    </message>
    <message>
        <source>bookmarked</source>
        <translation>в закладках</translation>
    </message>
    <message>
        <source>in the cart</source>
        <translation>в корзине</translation>
    </message>
    <message>
        <source>not available</source>
        <translation>недоступна</translation>
    </message>
    <message>
        <source>loading</source>
        <translation>загружается</translation>
    </message>
    <message>
        <source>shown</source>
        <translation>показана</translation>
    </message>
    <message>
        <source>refused</source>
        <translation>доступ запрещён</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>ошибка загрузки</translation>
    </message>
    <message>
        <source>Side panel</source>
        <translation>Боковая панель</translation>
    </message>
    <message>
        <source>Page number</source>
        <translation>Номер страницы</translation>
    </message>
    <message>
        <source>Page count</source>
        <translation>Число страниц</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Масштаб</translation>
    </message>
    <message>
        <source>Search text</source>
        <translation>Текст для поиска</translation>
    </message>
    <message>
        <source>Search results</source>
        <translation>Результаты поиска</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>Страницы</translation>
    </message>
    <message>
        <source>Document toolbar</source>
        <translation>Панель документа</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <translation>Страница %1 из %2</translation>
    </message>
    <message numerus="yes">
        <source>of %n pages</source>
        <translation>
            <numerusform>из %n страницы</numerusform>
            <numerusform>из %n страниц</numerusform>
            <numerusform>из %n страниц</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WebPageEx</name>
    <message>
        <source>Resending POST request</source>
        <translation>Повторная отправка POST-запроса</translation>
    </message>
    <message>
        <source>In order to display the site, the request along with all the data must be sent once again, which may lead to some unexpected behaviour of the site e.g. the same action might be performed once again. Do you want to continue anyway?</source>
        <translation>Чтобы показать страницу, запрос со всеми данными нужно отправить ещё раз. Это может привести к неожиданному поведению сайта, например, одно и то же действие может быть выполнено повторно. Продолжить?</translation>
    </message>
</context>
<context>
    <name>WebPageProxy</name>
    <message>
        <source>Error loading page: %1</source>
        <translation>Ошибка загрузки страницы: %1</translation>
    </message>
    <message>
        <source>When connecting to: %1.</source>
        <translation>При подключении к: %1.</translation>
    </message>
    <message>
        <source>Http status code: %1</source>
        <translation>Код состояния HTTP: %1</translation>
    </message>
    <message>
        <source>Try checking the network connection.</source>
        <translation>Проверьте сетевое подключение.</translation>
    </message>
    <message>
        <source>Server replied: %1</source>
        <translation>Ответ сервера: %1</translation>
    </message>
    <message>
        <source>If your have a firewall, make sure that the application is permitted to access the network.</source>
        <translation>Если у вас установлен брандмауэр, убедитесь, что приложению разрешён доступ к сети.</translation>
    </message>
    <message>
        <source>If connection is presented, try checking &lt;b&gt;&lt;a href=&apos;%1&apos;&gt;connection settings&lt;/a&gt;&lt;/b&gt;.</source>
        <translation>Если подключение есть, проверьте &lt;b&gt;&lt;a href=&apos;%1&apos;&gt;настройки подключения&lt;/a&gt;&lt;/b&gt;.</translation>
    </message>
    <message>
        <source>Site&apos;s security certificate is not trusted!</source>
        <translation>Сертификат безопасности сайта не является доверенным!</translation>
    </message>
    <message>
        <source>You try connecting to site &lt;b&gt;%1&lt;/b&gt;</source>
        <translation>Вы пытаетесь подключиться к сайту &lt;b&gt;%1&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Продолжить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>License agreement</source>
        <translation>Лицензионное соглашение</translation>
    </message>
    <message>
        <source>User Manual</source>
        <translation>Руководство пользователя</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
</context>
</TS>
