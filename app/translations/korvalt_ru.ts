<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>korvalt</name>
    <message>
        <source>Find text</source>
        <translation>Поиск текста</translation>
    </message>
    <message>
        <source>Text to &amp;find</source>
        <translation>&amp;Искать текст</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>&amp;Case sensitive</source>
        <translation>&amp;Учитывать регистр</translation>
    </message>
    <message>
        <source>Origin</source>
        <translation>Начать с</translation>
    </message>
    <message>
        <source>&amp;1st page</source>
        <translation>&amp;первой страницы</translation>
    </message>
    <message>
        <source>Current &amp;page</source>
        <translation>&amp;текущей страницы</translation>
    </message>
    <message>
        <source>&amp;Page width</source>
        <translation>По &amp;ширине страницы</translation>
    </message>
    <message>
        <source>&amp;Whole page</source>
        <translation>&amp;Страница целиком</translation>
    </message>
    <message>
        <source>&amp;Two pages</source>
        <translation>&amp;Две страницы</translation>
    </message>
    <message>
        <source>Close preview</source>
        <translation>Закрыть просмотр</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>Масштаб</translation>
    </message>
    <message>
        <source>Open report</source>
        <translation>Открыть отчёт</translation>
    </message>
    <message>
        <source>Save report</source>
        <translation>Сохранить отчёт</translation>
    </message>
    <message>
        <source>Print report</source>
        <translation>Печать отчёта</translation>
    </message>
    <message>
        <source>Edit page</source>
        <translation>Изменить страницу</translation>
    </message>
    <message>
        <source>Add page</source>
        <translation>Добавить страницу</translation>
    </message>
    <message>
        <source>Delete page</source>
        <translation>Удалить страницу</translation>
    </message>
    <message>
        <source>Show help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Печать</translation>
    </message>
    <message>
        <source>Printer</source>
        <translation>Принтер</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Свойства</translation>
    </message>
    <message>
        <source>Copies</source>
        <translation>Копии</translation>
    </message>
    <message>
        <source>Page range</source>
        <translation>Страницы</translation>
    </message>
    <message>
        <source>&amp;All</source>
        <translation>&amp;Все</translation>
    </message>
    <message>
        <source>Current pa&amp;ge</source>
        <translation>&amp;Текущая</translation>
    </message>
    <message>
        <source>&amp;Pages:</source>
        <translation>&amp;Номера:</translation>
    </message>
    <message>
        <source>Enter page numbers and/or page ranges, separated by commas. For example, 1,3,5-12</source>
        <translation>Введите номера страниц и/или диапазоны через запятую, например: 1,3,5-12</translation>
    </message>
    <message>
        <source>&amp;Name:</source>
        <translation>&amp;Имя:</translation>
    </message>
    <message>
        <source>Number of &amp;copies:</source>
        <translation>&amp;Число копий:</translation>
    </message>
    <message>
        <source>Co&amp;llate</source>
        <translation>&amp;Разобрать по копиям</translation>
    </message>
    <message>
        <source>P&amp;rint</source>
        <translation>&amp;Печатать</translation>
    </message>
    <message>
        <source>All pages</source>
        <translation>Все страницы</translation>
    </message>
    <message>
        <source>Odd pages</source>
        <translation>Нечётные страницы</translation>
    </message>
    <message>
        <source>Even pages</source>
        <translation>Чётные страницы</translation>
    </message>
    <message>
        <source>TXT export options</source>
        <translation>Параметры экспорта в текст</translation>
    </message>
    <message>
        <source>&amp;Kill empty lines</source>
        <translation>&amp;Убрать пустые строки</translation>
    </message>
    <message>
        <source>Convert to &amp;DOS</source>
        <translation>Перевести в &amp;DOS</translation>
    </message>
    <message>
        <source>Export &amp;frames</source>
        <translation>Выводить &amp;рамки</translation>
    </message>
    <message>
        <source>Use DOS &amp;pseudographic</source>
        <translation>&amp;Псевдографика DOS</translation>
    </message>
    <message>
        <source>Insert page &amp;breaks</source>
        <translation>&amp;Разрывы страниц</translation>
    </message>
    <message>
        <source>Scaling factor</source>
        <translation>Масштабный множитель</translation>
    </message>
    <message>
        <source>%1 along &amp;X</source>
        <translation>%1 по &amp;X</translation>
    </message>
    <message>
        <source>%1 along &amp;Y</source>
        <translation>%1 по &amp;Y</translation>
    </message>
    <message>
        <source>CSV export options</source>
        <translation>Параметры экспорта в CSV</translation>
    </message>
    <message>
        <source>&amp;CSV delimiter</source>
        <translation>&amp;Разделитель CSV</translation>
    </message>
    <message>
        <source>RTF export options</source>
        <translation>Параметры экспорта в RTF</translation>
    </message>
    <message>
        <source>Export &amp;pictures</source>
        <translation>Выводить &amp;рисунки</translation>
    </message>
    <message>
        <source>Convert to &amp;table</source>
        <translation>В виде &amp;таблицы</translation>
    </message>
    <message>
        <source>HTML export options</source>
        <translation>Параметры экспорта в HTML</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Стр.</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Текст</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Число</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Дата</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Boolean</source>
        <translation>Логический</translation>
    </message>
    <message>
        <source>from</source>
        <translation>из</translation>
    </message>
    <message>
        <source>An error occured during calculating</source>
        <translation>Ошибка при вычислении</translation>
    </message>
    <message>
        <source>The header "%1" does not fit on the page "%2"</source>
        <translation>Заголовок "%1" не помещается на странице "%2"</translation>
    </message>
    <message>
        <source>The band "%1" has no room on the page</source>
        <translation>Бэнду "%1" не хватает места на странице</translation>
    </message>
    <message>
        <source>The child bands of "%1" lead back to a band already printed</source>
        <translation>Дочерние бэнды "%1" ведут к уже напечатанному бэнду</translation>
    </message>
    <message>
        <source>The page "%1" has no room between its margins</source>
        <translation>На странице "%1" нет места между полями</translation>
    </message>
    <message>
        <source>The headers and footers of the page "%1" leave no room for data</source>
        <translation>Заголовки и подвалы страницы "%1" не оставляют места для данных</translation>
    </message>
    <message>
        <source>The columns of the page "%1" do not fit across it</source>
        <translation>Колонки страницы "%1" не помещаются по ее ширине</translation>
    </message>
    <message>
        <source>The data source "%1" of the band "%2" has no end of data</source>
        <translation>У источника данных "%1" бэнда "%2" нет конца данных</translation>
    </message>
    <message>
        <source>The headers of the page "%1" do not fit on it</source>
        <translation>Заголовки страницы "%1" не помещаются на ней</translation>
    </message>
    <message>
        <source>The band "%1" is shown from scripts nested too deeply</source>
        <translation>Бэнд "%1" выводится из слишком глубоко вложенных скриптов</translation>
    </message>
    <message>
        <source>The page "%1" has no band "%2" to show</source>
        <translation>На странице "%1" нет бэнда "%2"</translation>
    </message>
    <message>
        <source>The highlight condition cannot be computed: %1</source>
        <translation>Не удается вычислить условие выделения: %1</translation>
    </message>
    <message>
        <source>The picture's file name cannot be computed: %1</source>
        <translation>Не удается вычислить имя файла рисунка: %1</translation>
    </message>
    <message>
        <source>"%1" is not a number of records</source>
        <translation>"%1" не является числом записей</translation>
    </message>
    <message>
        <source>The subreport "%1" names page %2, which cannot be printed in it</source>
        <translation>Подотчет "%1" ссылается на страницу %2, которую нельзя в нем напечатать</translation>
    </message>
    <message>
        <source>The subreports of page "%1" lead back to it</source>
        <translation>Подотчеты страницы "%1" ведут обратно к ней</translation>
    </message>
    <message>
        <source>The report page "%1" cannot be laid out: %2 pages in a row hold only what every page repeats (band "%3"). Building stopped.</source>
        <translation>Страницу отчета "%1" не удается построить: %2 страниц подряд содержат только то, что повторяется на каждой странице (бэнд "%3"). Построение остановлено.</translation>
    </message>
    <message>
        <source>Report:</source>
        <translation>Отчёт:</translation>
    </message>
    <message>
        <source>Object:</source>
        <translation>Объект:</translation>
    </message>
    <message>
        <source>Preparing report</source>
        <translation>Построение отчёта</translation>
    </message>
    <message>
        <source>Performing 1st pass:</source>
        <translation>Первый проход:</translation>
    </message>
    <message>
        <source>Processing page:</source>
        <translation>Обработка страницы:</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Просмотр</translation>
    </message>
    <message>
        <source>Printing page:</source>
        <translation>Печать страницы:</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Без имени</translation>
    </message>
    <message>
        <source>Printer selected is not valid</source>
        <translation>Выбранный принтер недоступен</translation>
    </message>
    <message>
        <source>Report file</source>
        <translation>Файл отчёта</translation>
    </message>
    <message>
        <source>ASCII Text file</source>
        <translation>Текстовый файл</translation>
    </message>
    <message>
        <source>Rich Text file</source>
        <translation>Файл RTF</translation>
    </message>
    <message>
        <source>CSV File</source>
        <translation>Файл CSV</translation>
    </message>
    <message>
        <source>HTML file</source>
        <translation>Файл HTML</translation>
    </message>
    <message>
        <source>Font...</source>
        <translation>Шрифт...</translation>
    </message>
    <message>
        <source>Unsupported RPF format</source>
        <translation>Неподдерживаемый формат RPF</translation>
    </message>
    <message>
        <source>Stream read error</source>
        <translation>Ошибка чтения потока</translation>
    </message>
    <message>
        <source>Stream write error</source>
        <translation>Ошибка записи потока</translation>
    </message>
    <message>
        <source>The prepared report is damaged: %1</source>
        <translation>Подготовленный отчёт повреждён: %1</translation>
    </message>
    <message>
        <source>There is no prepared page %1</source>
        <translation>Нет подготовленной страницы %1</translation>
    </message>
    <message>
        <source>page %1 holds an object the program does not have (%2)</source>
        <translation>на странице %1 есть объект, которого нет в программе (%2)</translation>
    </message>
    <message>
        <source>page %1: %2</source>
        <translation>страница %1: %2</translation>
    </message>
    <message>
        <source>a record of page %1 cannot be read</source>
        <translation>запись на странице %1 не читается</translation>
    </message>
    <message>
        <source>a page without its version</source>
        <translation>страница без номера версии</translation>
    </message>
    <message>
        <source>a page of version %1</source>
        <translation>страница версии %1</translation>
    </message>
    <message>
        <source>Object "%1": %2</source>
        <translation>Объект "%1": %2</translation>
    </message>
    <message>
        <source>The prepared report is too large to be saved</source>
        <translation>Подготовленный отчёт слишком велик для сохранения</translation>
    </message>
    <message>
        <source>page count %1</source>
        <translation>число страниц %1</translation>
    </message>
    <message>
        <source>the position of page %1</source>
        <translation>положение страницы %1</translation>
    </message>
    <message>
        <source>the paper of page %1</source>
        <translation>размер бумаги страницы %1</translation>
    </message>
    <message>
        <source>the picture of page %1</source>
        <translation>рисунок страницы %1</translation>
    </message>
    <message>
        <source>the file cannot be read</source>
        <translation>файл не читается</translation>
    </message>
    <message>
        <source>the file is cut short</source>
        <translation>файл обрезан</translation>
    </message>
    <message>
        <source>The prepared report is compressed and cannot be read</source>
        <translation>Подготовленный отчёт сжат и не может быть прочитан</translation>
    </message>
    <message>
        <source>The file is empty.</source>
        <translation>Файл пуст.</translation>
    </message>
    <message>
        <source>The prepared report holds no pages.</source>
        <translation>В подготовленном отчёте нет ни одной страницы.</translation>
    </message>
    <message>
        <source>Cannot open file "%1".</source>
        <translation>Не удаётся открыть файл "%1".</translation>
    </message>
    <message>
        <source>The file "%1" cannot be opened as a prepared report.</source>
        <translation>Файл "%1" не удаётся открыть как подготовленный отчёт.</translation>
    </message>
    <message>
        <source>Report contains the following non-plugged components:</source>
        <translation>Отчёт содержит следующие неподключённые компоненты:</translation>
    </message>
    <message>
        <source>You must include these components into your project.</source>
        <translation>Эти компоненты должны быть включены в программу.</translation>
    </message>
    <message>
        <source>A text of the document information is too long to be saved</source>
        <translation>Текст сведений о документе слишком длинный для сохранения</translation>
    </message>
    <message>
        <source>A report of more than 256 pages cannot be saved</source>
        <translation>Отчёт из более чем 256 страниц не может быть сохранён</translation>
    </message>
    <message>
        <source>The report is too large to be saved</source>
        <translation>Отчёт слишком велик для сохранения</translation>
    </message>
    <message>
        <source>Unknown object type %1 in the report stream</source>
        <translation>Неизвестный тип объекта %1 в потоке отчёта</translation>
    </message>
    <message>
        <source>The picture of "%1" is damaged</source>
        <translation>Рисунок "%1" повреждён</translation>
    </message>
    <message>
        <source>The data dictionary of the report is damaged</source>
        <translation>Словарь данных отчёта повреждён</translation>
    </message>
    <message>
        <source>Frame width %1 cannot be saved</source>
        <translation>Толщину рамки %1 нельзя сохранить</translation>
    </message>
    <message>
        <source>Text of %1 bytes is too long to be saved (at most 65535)</source>
        <translation>Текст длиной %1 байт слишком длинный для сохранения (не более 65535)</translation>
    </message>
    <message>
        <source>A list of %1 lines is too long to be saved (at most 65535)</source>
        <translation>Список из %1 строк слишком длинный для сохранения (не более 65535)</translation>
    </message>
    <message>
        <source>The page list "%1" is wrong.</source>
        <translation>Неверный список страниц "%1".</translation>
    </message>
    <message>
        <source>The report has no page of the list "%1" (pages in the report: %2).</source>
        <translation>В отчёте нет ни одной страницы из списка "%1" (страниц в отчёте: %2).</translation>
    </message>
    <message>
        <source>The number of copies must be a whole number from 1 to %1.</source>
        <translation>Число копий должно быть целым числом от 1 до %1.</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Setup</source>
        <translation>Страница</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Найти</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>PDF file</source>
        <translation>Файл PDF</translation>
    </message>
    <message>
        <source>Virtual printer</source>
        <translation>Виртуальный принтер</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Enter password for opening report</source>
        <translation>Введите пароль для открытия отчёта</translation>
    </message>
    <message>
        <source>Retype password for validate</source>
        <translation>Повторите пароль для проверки</translation>
    </message>
    <message>
        <source>Variable formatting</source>
        <translation>Формат переменной</translation>
    </message>
    <message>
        <source>Decimal digits</source>
        <translation>Знаков после запятой</translation>
    </message>
    <message>
        <source>Frac delimiter</source>
        <translation>Разделитель дробной части</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Формат</translation>
    </message>
    <message>
        <source>[None]</source>
        <translation>[Нет]</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Другой</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Чёрный</translation>
    </message>
    <message>
        <source>Maroon</source>
        <translation>Бордовый</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Зелёный</translation>
    </message>
    <message>
        <source>Olive</source>
        <translation>Оливковый</translation>
    </message>
    <message>
        <source>Navy</source>
        <translation>Тёмно-синий</translation>
    </message>
    <message>
        <source>Purple</source>
        <translation>Пурпурный</translation>
    </message>
    <message>
        <source>Teal</source>
        <translation>Сине-зелёный</translation>
    </message>
    <message>
        <source>Gray</source>
        <translation>Серый</translation>
    </message>
    <message>
        <source>Silver</source>
        <translation>Серебристый</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Красный</translation>
    </message>
    <message>
        <source>Lime</source>
        <translation>Лаймовый</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Жёлтый</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Синий</translation>
    </message>
    <message>
        <source>Fuchsia</source>
        <translation>Фуксия</translation>
    </message>
    <message>
        <source>Aqua</source>
        <translation>Голубой</translation>
    </message>
    <message>
        <source>White</source>
        <translation>Белый</translation>
    </message>
    <message>
        <source>MoneyGreen</source>
        <translation>Светло-зелёный</translation>
    </message>
    <message>
        <source>SkyBlue</source>
        <translation>Небесно-голубой</translation>
    </message>
    <message>
        <source>Cream</source>
        <translation>Кремовый</translation>
    </message>
    <message>
        <source>MedGray</source>
        <translation>Средне-серый</translation>
    </message>
    <message>
        <source>ActiveBorder</source>
        <translation>Граница активного окна</translation>
    </message>
    <message>
        <source>ActiveCaption</source>
        <translation>Заголовок активного окна</translation>
    </message>
    <message>
        <source>AppWorkSpace</source>
        <translation>Рабочая область</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>Рабочий стол</translation>
    </message>
    <message>
        <source>BtnFace</source>
        <translation>Поверхность кнопки</translation>
    </message>
    <message>
        <source>BtnHighlight</source>
        <translation>Блик кнопки</translation>
    </message>
    <message>
        <source>BtnShadow</source>
        <translation>Тень кнопки</translation>
    </message>
    <message>
        <source>BtnText</source>
        <translation>Текст кнопки</translation>
    </message>
    <message>
        <source>CaptionText</source>
        <translation>Текст заголовка</translation>
    </message>
    <message>
        <source>GradientActiveCaption</source>
        <translation>Градиент активного заголовка</translation>
    </message>
    <message>
        <source>GradientInactiveCaption</source>
        <translation>Градиент неактивного заголовка</translation>
    </message>
    <message>
        <source>GrayText</source>
        <translation>Недоступный текст</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>Выделение</translation>
    </message>
    <message>
        <source>HighlightText</source>
        <translation>Выделенный текст</translation>
    </message>
    <message>
        <source>HotLight</source>
        <translation>Ссылка</translation>
    </message>
    <message>
        <source>InactiveBorder</source>
        <translation>Граница неактивного окна</translation>
    </message>
    <message>
        <source>InactiveCaption</source>
        <translation>Заголовок неактивного окна</translation>
    </message>
    <message>
        <source>InactiveCaptionText</source>
        <translation>Текст неактивного заголовка</translation>
    </message>
    <message>
        <source>InfoBk</source>
        <translation>Фон подсказки</translation>
    </message>
    <message>
        <source>InfoText</source>
        <translation>Текст подсказки</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Меню</translation>
    </message>
    <message>
        <source>MenuText</source>
        <translation>Текст меню</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>ScrollBar</source>
        <translation>Полоса прокрутки</translation>
    </message>
    <message>
        <source>3DDkShadow</source>
        <translation>Тёмная тень</translation>
    </message>
    <message>
        <source>3DLight</source>
        <translation>Светлая грань</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Окно</translation>
    </message>
    <message>
        <source>WindowFrame</source>
        <translation>Рамка окна</translation>
    </message>
    <message>
        <source>WindowText</source>
        <translation>Текст окна</translation>
    </message>
    <message>
        <source>Grey</source>
        <translation>Серый </translation>
    </message>
    <message>
        <source>Unable to open dataset %1</source>
        <translation>Не удаётся открыть набор данных &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Missing %1</source>
        <translation>Не найден объект &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Invalid class typecast</source>
        <translation>Объект не того типа</translation>
    </message>
    <message>
        <source>Missing ")" in expression "%1"</source>
        <translation>Не хватает ")" в выражении "%1"</translation>
    </message>
    <message>
        <source>Expression nested too deeply</source>
        <translation>Слишком глубокая вложенность выражения</translation>
    </message>
    <message>
        <source>Expression too complex (more than 32 values)</source>
        <translation>Слишком сложное выражение (более 32 значений)</translation>
    </message>
    <message>
        <source>Missing operand in expression</source>
        <translation>В выражении не хватает операнда</translation>
    </message>
    <message>
        <source>Undefined symbol "%1"</source>
        <translation>Неизвестное имя "%1"</translation>
    </message>
    <message>
        <source>Label "%1" is not defined</source>
        <translation>Метка "%1" не определена</translation>
    </message>
    <message>
        <source>Script is too long</source>
        <translation>Слишком длинный скрипт</translation>
    </message>
    <message>
        <source>Script stopped after %1 steps: endless loop?</source>
        <translation>Скрипт остановлен после %1 шагов: бесконечный цикл?</translation>
    </message>
    <message>
        <source>Line %1/%2: %3</source>
        <translation>Строка %1/%2: %3</translation>
    </message>
    <message>
        <source>Need ";" or "end" here</source>
        <translation>Здесь нужно ";" или "end"</translation>
    </message>
    <message>
        <source>Need "then" here</source>
        <translation>Здесь нужно "then"</translation>
    </message>
    <message>
        <source>Need ";" or "until" here</source>
        <translation>Здесь нужно ";" или "until"</translation>
    </message>
    <message>
        <source>Need "do" here</source>
        <translation>Здесь нужно "do"</translation>
    </message>
    <message>
        <source>Need "to" here</source>
        <translation>Здесь нужно "to"</translation>
    </message>
    <message>
        <source>"goto" label must be a number</source>
        <translation>Метка "goto" должна быть числом</translation>
    </message>
    <message>
        <source>Need ":=" here</source>
        <translation>Здесь нужно ":="</translation>
    </message>
    <message>
        <source>Need ")" here</source>
        <translation>Здесь нужно ")"</translation>
    </message>
    <message>
        <source>Need "]" here</source>
        <translation>Здесь нужно "]"</translation>
    </message>
    <message>
        <source>Need "," or ")" here</source>
        <translation>Здесь нужно "," или ")"</translation>
    </message>
    <message>
        <source>Text of more than %1 characters</source>
        <translation>Текст длиннее %1 символов</translation>
    </message>
    <message>
        <source>'%1' is not a valid floating point value</source>
        <translation>'%1' не является числом</translation>
    </message>
    <message>
        <source>Could not convert variant of type (%1) into type (%2)</source>
        <translation>Не удаётся преобразовать значение типа (%1) в тип (%2)</translation>
    </message>
    <message>
        <source>'%1' is not a valid date</source>
        <translation>'%1' не является датой</translation>
    </message>
    <message>
        <source>'%1' is not a valid time</source>
        <translation>'%1' не является временем</translation>
    </message>
    <message>
        <source>'%1' is not a valid date and time</source>
        <translation>'%1' не является датой и временем</translation>
    </message>
    <message>
        <source>Empty</source>
        <translation>Пустой</translation>
    </message>
    <message>
        <source>Null</source>
        <translation>Неопределённый</translation>
    </message>
    <message>
        <source>Integer</source>
        <translation>Целый</translation>
    </message>
    <message>
        <source>Double</source>
        <translation>Дробный</translation>
    </message>
    <message>
        <source>String</source>
        <translation>Строковый</translation>
    </message>
</context>
</TS>
