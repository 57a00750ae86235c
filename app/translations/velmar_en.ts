<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>DmplWords</name>
    <message>
        <source>возврат в ноль и конец задания</source>
        <translation>the return to zero and the job&apos;s end</translation>
    </message>
    <message>
        <source>После каждого блока больше %1 байт станок отвечает одним байтом, и печать ждёт этого ответа.</source>
        <translation>After every block of more than %1 bytes the machine answers with one byte, and the print waits for that answer.</translation>
    </message>
    <message>
        <source>DM/PL</source>
        <translation>DM/PL</translation>
    </message>
    <message>
        <source>Плоттер DM/PL, 9600 бод</source>
        <translation>DM/PL plotter, 9600 baud</translation>
    </message>
</context>
<context>
    <name>ErrorTexts</name>
    <message>
        <source>Нет такого файла или папки</source>
        <translation>No such file or folder</translation>
    </message>
    <message>
        <source>Нет прав доступа</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>Это папка</source>
        <translation>It is a folder</translation>
    </message>
    <message>
        <source>Часть пути не является папкой</source>
        <translation>A part of the path is not a folder</translation>
    </message>
    <message>
        <source>На диске нет места</source>
        <translation>No space left on the disk</translation>
    </message>
    <message>
        <source>Слишком длинное имя</source>
        <translation>The name is too long</translation>
    </message>
    <message>
        <source>Ошибка ввода-вывода</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>Нет картинки для сохранения</source>
        <translation>There is no picture to save</translation>
    </message>
    <message>
        <source>Не удалось открыть файл &quot;%1&quot;</source>
        <translation>Cannot open file &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл &quot;%1&quot;</source>
        <translation>Cannot read file &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Не удалось создать файл &quot;%1&quot;</source>
        <translation>Cannot create file &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Не удалось записать файл &quot;%1&quot;</source>
        <translation>Cannot write file &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Не удалось прочитать картинку &quot;%1&quot;</source>
        <translation>Cannot read picture &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Это канал, а не файл</source>
        <translation>It is a pipe, not a file</translation>
    </message>
    <message>
        <source>Это устройство, а не файл</source>
        <translation>It is a device, not a file</translation>
    </message>
    <message>
        <source>Это сокет, а не файл</source>
        <translation>It is a socket, not a file</translation>
    </message>
    <message>
        <source>Это не обычный файл</source>
        <translation>It is not a regular file</translation>
    </message>
    <message>
        <source>Файл слишком велик для картинки: %L1 байт (предел — %L2 байт)</source>
        <translation>The file is too large for a picture: %L1 bytes (the limit is %L2 bytes)</translation>
    </message>
    <message>
        <source>Файл не является исправной картинкой BMP</source>
        <translation>Bitmap image is not valid</translation>
    </message>
    <message>
        <source>Файл не является исправной картинкой %1</source>
        <translation>%1 image is not valid</translation>
    </message>
    <message>
        <source>Картинку %1 не удалось разобрать (ошибка %1 № %2)</source>
        <translation>The %1 image cannot be decoded (%1 error #%2)</translation>
    </message>
    <message>
        <source>Картинку %1 не удалось разобрать: «%2» (ошибка %1 № %3)</source>
        <translation>The %1 image cannot be decoded: “%2” (%1 error #%3)</translation>
    </message>
    <message>
        <source>Кодировщик %1 не справился: «%2»</source>
        <translation>The %1 encoder failed: “%2”</translation>
    </message>
    <message>
        <source>Кодировщик %1 не справился: «%2» (ошибка %1 № %3)</source>
        <translation>The %1 encoder failed: “%2” (%1 error #%3)</translation>
    </message>
    <message>
        <source>В файле JPEG слишком много сканов (больше %1)</source>
        <translation>JPEG file has too many scans (more than %1)</translation>
    </message>
    <message>
        <source>Картинки %1 прочитать нельзя: не установлен модуль Qt для них</source>
        <translation>%1 pictures cannot be read: Qt&apos;s image plugin for them is not installed</translation>
    </message>
    <message>
        <source>Картинка слишком велика: %L1 на %L2 точек (предел — %L3 точек, %L4 на сторону)</source>
        <translation>The picture is too large to load: %L1 x %L2 pixels (the limit is %L3 pixels, %L4 a side)</translation>
    </message>
    <message>
        <source>У картинки SVG не указан размер</source>
        <translation>SVG image has no size</translation>
    </message>
    <message>
        <source>Картинку не удалось привести к 24 битам на точку</source>
        <translation>The picture cannot be brought to 24 bits per pixel</translation>
    </message>
    <message>
        <source>Картинка повреждена: %1</source>
        <translation>The picture is damaged: %1</translation>
    </message>
    <message>
        <source>данные JPEG испорчены (%1)</source>
        <translation>the JPEG data is corrupt (%1)</translation>
    </message>
    <message>
        <source>в файле JPEG нет своих таблиц Хаффмана, взяты стандартные</source>
        <translation>the JPEG file has no Huffman tables of its own; the standard ones were used</translation>
    </message>
    <message>
        <source>заголовок BMP длиной %1 байт, такого нет ни у одной версии BMP</source>
        <translation>the BMP header is %1 bytes long, which no version of BMP has</translation>
    </message>
    <message>
        <source>в заголовке BMP %1 бит на точку при сжатии %2, которое столько не хранит</source>
        <translation>the BMP header gives %1 bits per pixel with compression %2, which cannot hold that many</translation>
    </message>
    <message>
        <source>в заголовке BMP палитра из %1 цветов, а %2 бит на точку адресуют меньше</source>
        <translation>the BMP header gives a palette of %1 colours, but %2 bits per pixel address fewer</translation>
    </message>
    <message>
        <source>Неверный размер картинки</source>
        <translation>Invalid image size</translation>
    </message>
    <message>
        <source>Не хватает памяти</source>
        <translation>Out of memory</translation>
    </message>
    <message>
        <source>Нельзя менять свойство, пока порт открыт</source>
        <translation>The port is open, so it cannot be changed or used for anything else</translation>
    </message>
    <message>
        <source>Попытка открыть несуществующий COM-порт</source>
        <translation>There is no such port</translation>
    </message>
    <message>
        <source>Порт занят другой программой</source>
        <translation>The port is held by another program</translation>
    </message>
    <message>
        <source>Нет прав на доступ к порту %1 (группа %2, права %3)</source>
        <translation>No permission to open the port %1 (group %2, mode %3)</translation>
    </message>
    <message>
        <source>Пользователь должен входить в группу %1: sudo usermod -aG %1 $USER, затем войти в систему заново</source>
        <translation>The user must be in the group %1: sudo usermod -aG %1 $USER, then log in again</translation>
    </message>
    <message>
        <source>Группа %1 не может читать и писать этот порт: доступ к нему может дать только администратор</source>
        <translation>The group %1 may not read and write this port: only an administrator can give access to it</translation>
    </message>
    <message>
        <source>Ошибка функции SetupComm</source>
        <translation>The device could not be set up as a serial port (SetupComm)</translation>
    </message>
    <message>
        <source>Ошибка функции SetCommState</source>
        <translation>The port refused the line settings (SetCommState)</translation>
    </message>
    <message>
        <source>Ошибка записи в порт</source>
        <translation>Writing to the port failed</translation>
    </message>
    <message>
        <source>Ошибка чтения из порта</source>
        <translation>Reading from the port failed</translation>
    </message>
    <message>
        <source>Ошибка функции EscapeCommFunction</source>
        <translation>The port&apos;s DTR and RTS lines could not be lowered (EscapeCommFunction)</translation>
    </message>
    <message>
        <source>Ошибка функции PurgeComm</source>
        <translation>The port&apos;s input could not be cleared (PurgeComm)</translation>
    </message>
    <message>
        <source>Нет строки %1: в задании строки 0..%2</source>
        <translation>There is no line %1: the job has lines 0..%2</translation>
    </message>
    <message>
        <source>файл %1 кончается раньше картинки, недостающее оставлено белым</source>
        <translation>the %1 file ends before its picture does; what is missing is left white</translation>
    </message>
    <message>
        <source>данные %1 нарушают правила формата на байте %2</source>
        <translation>the %1 data breaks its format&apos;s rules at byte %2</translation>
    </message>
    <message>
        <source>блок PNG %1 не сходится со своей контрольной суммой</source>
        <translation>the PNG chunk %1 does not match its checksum</translation>
    </message>
    <message>
        <source>SVG не является правильным XML: %1 (строка %2)</source>
        <translation>the SVG is not well-formed XML: %1 (line %2)</translation>
    </message>
    <message>
        <source>Только для чтения</source>
        <translation>Read-only</translation>
    </message>
    <message>
        <source>Файл открыт другой программой</source>
        <translation>The file is open in another program</translation>
    </message>
    <message>
        <source>G-код</source>
        <translation>G-code</translation>
    </message>
    <message>
        <source>DM/PL</source>
        <translation>DM/PL</translation>
    </message>
    <message>
        <source>станок</source>
        <translation>the machine</translation>
    </message>
    <message>
        <source>станок %1</source>
        <translation>the machine %1</translation>
    </message>
    <message>
        <source>Задание — %1, а %2 принимает только %3: задание ему не отправлено. Выберите станок для этого задания или нажмите «Компиляция» для выбранного</source>
        <translation>The job is %1, but %2 takes only %3: the job was not sent to it. Choose a machine for this job, or press “Compile” for the chosen one</translation>
    </message>
</context>
<context>
    <name>GrblWords</name>
    <message>
        <source>остановка подачи, сброс контроллера, лазер выключен и головка в ноль</source>
        <translation>a feed hold, a reset of the controller, the laser off and the head to zero</translation>
    </message>
    <message>
        <source>Контроллер GRBL держит %1 байт принятых строк и отвечает «ok» на каждую; строк без ответа никогда не больше, чем в них помещается.</source>
        <translation>The GRBL controller holds %1 bytes of received lines and answers “ok” to each; never more lines are unanswered than fit in them.</translation>
    </message>
    <message>
        <source>ждёт</source>
        <translation>idle</translation>
    </message>
    <message>
        <source>работает</source>
        <translation>running</translation>
    </message>
    <message>
        <source>пауза, стоит</source>
        <translation>held, at rest</translation>
    </message>
    <message>
        <source>пауза, тормозит</source>
        <translation>held, slowing down</translation>
    </message>
    <message>
        <source>тревога</source>
        <translation>alarm</translation>
    </message>
    <message>
        <source>едет в исходную</source>
        <translation>homing</translation>
    </message>
    <message>
        <source>открыта дверца</source>
        <translation>door open</translation>
    </message>
    <message>
        <source>проверка программы</source>
        <translation>checking the program</translation>
    </message>
    <message>
        <source>ручной ход</source>
        <translation>jogging</translation>
    </message>
    <message>
        <source>спит</source>
        <translation>asleep</translation>
    </message>
    <message>
        <source>Лазерный режим контроллера выключен ($32=0): он будет останавливаться на каждой смене мощности. Включите его: $32=1.</source>
        <translation>The controller&apos;s laser mode is off ($32=0): it will stop at every change of power. Turn it on: $32=1.</translation>
    </message>
    <message>
        <source> в строке %1</source>
        <translation> at line %1</translation>
    </message>
    <message>
        <source> на одной из строк %1–%2</source>
        <translation> while it ran one of lines %1 to %2</translation>
    </message>
    <message>
        <source> после строки %1, последней принятой</source>
        <translation> after line %1, the last it took</translation>
    </message>
    <message>
        <source>контроллер не ответил приветствием, даже после сброса</source>
        <translation>the controller did not greet, even after a reset</translation>
    </message>
    <message>
        <source>контроллер не отвечает</source>
        <translation>the controller does not answer</translation>
    </message>
    <message>
        <source>контроллер в состоянии тревоги: снимите блокировку ($X) или отправьте его в исходную ($H)</source>
        <translation>the controller is in an alarm: unlock it ($X) or home it ($H)</translation>
    </message>
    <message>
        <source>ошибка %1%2: %3</source>
        <translation>error %1%2: %3</translation>
    </message>
    <message>
        <source>тревога %1%2: %3</source>
        <translation>alarm %1%2: %3</translation>
    </message>
    <message>
        <source>контроллер перезапустился%1</source>
        <translation>the controller was reset%1</translation>
    </message>
    <message>
        <source>слово G-кода без буквы</source>
        <translation>a G-code word without its letter</translation>
    </message>
    <message>
        <source>число пропущено или записано неверно</source>
        <translation>a number missing or badly written</translation>
    </message>
    <message>
        <source>неизвестная контроллеру команда «$»</source>
        <translation>a “$” command the controller does not know</translation>
    </message>
    <message>
        <source>отрицательное значение там, где нужно положительное</source>
        <translation>a negative value where only a positive one is allowed</translation>
    </message>
    <message>
        <source>возврат в исходную не включён в настройках</source>
        <translation>homing is not enabled in the settings</translation>
    </message>
    <message>
        <source>импульс шага должен быть длиннее 3 мкс</source>
        <translation>the step pulse must be longer than 3 microseconds</translation>
    </message>
    <message>
        <source>настройки не прочитались и заменены стандартными</source>
        <translation>the settings could not be read and were set to their defaults</translation>
    </message>
    <message>
        <source>команда «$», которой нужен простаивающий контроллер</source>
        <translation>a “$” command that needs the controller idle</translation>
    </message>
    <message>
        <source>G-код заблокирован во время тревоги или ручного хода</source>
        <translation>G-code is locked out during an alarm or a jog</translation>
    </message>
    <message>
        <source>программным пределам нужен включённый возврат в исходную</source>
        <translation>soft limits need homing enabled</translation>
    </message>
    <message>
        <source>строка слишком длинная и не выполнена</source>
        <translation>the line is too long and was not executed</translation>
    </message>
    <message>
        <source>настройка дала бы слишком большую частоту шагов</source>
        <translation>the setting would make the step rate too high</translation>
    </message>
    <message>
        <source>строка слишком длинная, чтобы её сохранить</source>
        <translation>the line is too long to be stored</translation>
    </message>
    <message>
        <source>цель ручного хода за пределами станка</source>
        <translation>the jog target is beyond the machine&apos;s travel</translation>
    </message>
    <message>
        <source>неверная команда ручного хода</source>
        <translation>an invalid jog command</translation>
    </message>
    <message>
        <source>лазерному режиму нужен выход ШИМ</source>
        <translation>laser mode needs the PWM output</translation>
    </message>
    <message>
        <source>неподдерживаемая или неверная команда G-кода</source>
        <translation>an unsupported or invalid G-code command</translation>
    </message>
    <message>
        <source>две команды одной модальной группы в строке</source>
        <translation>two commands of one modal group in a line</translation>
    </message>
    <message>
        <source>подача не задана</source>
        <translation>the feed rate is not set</translation>
    </message>
    <message>
        <source>команде нужно целое значение</source>
        <translation>a command needs an integer value</translation>
    </message>
    <message>
        <source>две команды с осевыми словами в строке</source>
        <translation>two commands that need axis words in a line</translation>
    </message>
    <message>
        <source>слово повторено в строке</source>
        <translation>a word repeated in a line</translation>
    </message>
    <message>
        <source>команде не хватает осевых слов</source>
        <translation>a command without the axis words it needs</translation>
    </message>
    <message>
        <source>неверный номер строки</source>
        <translation>an invalid line number</translation>
    </message>
    <message>
        <source>команде не хватает значения</source>
        <translation>a command without a value it needs</translation>
    </message>
    <message>
        <source>системы координат G59.x не поддерживаются</source>
        <translation>G59.x work coordinates are not supported</translation>
    </message>
    <message>
        <source>G53 допускается только с G0 и G1</source>
        <translation>G53 only with G0 and G1</translation>
    </message>
    <message>
        <source>осевые слова, которые никакая команда не использует</source>
        <translation>axis words that no command uses</translation>
    </message>
    <message>
        <source>дуге не хватает осевого слова в её плоскости</source>
        <translation>an arc without an axis word in its plane</translation>
    </message>
    <message>
        <source>неверная цель движения</source>
        <translation>an invalid motion target</translation>
    </message>
    <message>
        <source>неверный радиус дуги</source>
        <translation>an invalid arc radius</translation>
    </message>
    <message>
        <source>дуге не хватает смещения в её плоскости</source>
        <translation>an arc without an offset in its plane</translation>
    </message>
    <message>
        <source>значения, которые ничем не используются</source>
        <translation>value words that nothing uses</translation>
    </message>
    <message>
        <source>коррекция длины инструмента не на оси длины инструмента</source>
        <translation>the tool length offset is not on the tool length axis</translation>
    </message>
    <message>
        <source>номер инструмента больше наибольшего</source>
        <translation>a tool number above the largest supported</translation>
    </message>
    <message>
        <source>ошибка, которую контроллер не описал</source>
        <translation>an error the controller did not describe</translation>
    </message>
    <message>
        <source>сработал концевик: положение, скорее всего, потеряно, нужен возврат в исходную</source>
        <translation>a hard limit was hit: the position is likely lost, home again</translation>
    </message>
    <message>
        <source>движение за пределы станка (программный предел): положение сохранено</source>
        <translation>a move beyond the machine&apos;s travel (soft limit): the position is kept</translation>
    </message>
    <message>
        <source>сброс во время движения: положение, скорее всего, потеряно, нужен возврат в исходную</source>
        <translation>reset while moving: the position is likely lost, home again</translation>
    </message>
    <message>
        <source>сбой щупа</source>
        <translation>the probe failed</translation>
    </message>
    <message>
        <source>возврат в исходную прерван сбросом</source>
        <translation>homing was reset</translation>
    </message>
    <message>
        <source>во время возврата в исходную открылась дверца</source>
        <translation>the safety door opened during homing</translation>
    </message>
    <message>
        <source>при возврате в исходную не удалось отойти от концевика</source>
        <translation>homing could not pull off the limit switch</translation>
    </message>
    <message>
        <source>при возврате в исходную концевик не найден</source>
        <translation>homing could not find the limit switch</translation>
    </message>
    <message>
        <source>тревога, которую контроллер не описал</source>
        <translation>an alarm the controller did not describe</translation>
    </message>
    <message>
        <source>полная мощность контроллера $30=%1, а задание сделано для %2; «Мощность $30» поставлена по контроллеру, скомпилируйте задание заново</source>
        <translation>the controller&apos;s full power is $30=%1, the job was made for %2; “$30 power” is now the controller&apos;s, compile the job again</translation>
    </message>
    <message>
        <source>GRBL (G-код)</source>
        <translation>GRBL (G-code)</translation>
    </message>
    <message>
        <source>Контроллер GRBL 1.1 в лазерном режиме (G-код, 115200 бод)</source>
        <translation>A GRBL 1.1 controller in laser mode (G-code, 115200 baud)</translation>
    </message>
    <message>
        <source>остановка подачи (!)</source>
        <translation>the feed hold (!)</translation>
    </message>
    <message>
        <source>сброс контроллера (Ctrl-X)</source>
        <translation>the controller&apos;s reset (Ctrl-X)</translation>
    </message>
    <message>
        <source>лазер выключен (M5)</source>
        <translation>the laser off (M5)</translation>
    </message>
    <message>
        <source>головка в ноль (G0 X0 Y0)</source>
        <translation>the head to zero (G0 X0 Y0)</translation>
    </message>
    <message>
        <source>лазерный режим контроллера выключен ($32=0): каждый холостой ход прожигал бы; включите его командой $32=1</source>
        <translation>the controller&apos;s laser mode is off ($32=0): every travel move would burn; turn it on with $32=1</translation>
    </message>
    <message>
        <source>контроллер ответил на строку, которую ему не посылали%1: его буфер больше нельзя сосчитать</source>
        <translation>the controller answered a line it was never sent%1: its buffer can no longer be counted</translation>
    </message>
    <message numerus="yes">
        <source>контроллер замолчал%1: ни слова за %n с</source>
        <translation>
            <numerusform>the controller went silent%1: not a word for %n s</numerusform>
            <numerusform>the controller went silent%1: not a word for %n s</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LogTexts</name>
    <message>
        <source>нет</source>
        <translation>none</translation>
    </message>
    <message>
        <source>Печать: порт </source>
        <translation>Print: port </translation>
    </message>
    <message>
        <source>%1 не открыт: %2</source>
        <translation>%1 did not open: %2</translation>
    </message>
    <message>
        <source>%1 (%2), задание %3 байт, %4 строк, с строки %5, к отправке %6 байт, ответов ждём %7</source>
        <translation>%1 (%2), job %3 bytes, %4 lines, from line %5, %6 bytes to send, %7 answers expected</translation>
    </message>
    <message>
        <source>Ответ %1 из %2 после строки %3: передано %4 байт, время %5</source>
        <translation>Answer %1 of %2 after line %3: %4 bytes handed, time %5</translation>
    </message>
    <message>
        <source>Станок молчит %1 после строки %2 (ответов %3 из %4); печать ждёт его ответа</source>
        <translation>The machine has been silent for %1 after line %2 (answers %3 of %4); the print waits for its answer</translation>
    </message>
    <message>
        <source>конец: отправлено всё</source>
        <translation>end: everything sent</translation>
    </message>
    <message>
        <source>сбой: %1</source>
        <translation>failure: %1</translation>
    </message>
    <message>
        <source>прервано: порт закрыт без строк остановки</source>
        <translation>cut short: port closed without the stop strings</translation>
    </message>
    <message>
        <source>Итог: %1; передано в порт %2 байт, подтверждено ответами %3 байт; последняя подтверждённая строка %4, последняя переданная строка %5; ответов %6, посторонних байтов %7; время %8</source>
        <translation>Result: %1; %2 bytes handed to the port, %3 bytes answered; last answered line %4, last line handed %5; %6 answers, %7 stray bytes; time %8</translation>
    </message>
    <message>
        <source>остановлено (Стоп): после последней целой строки ушли строки остановки</source>
        <translation>stopped (Stop): the last whole line, then the stop strings went out</translation>
    </message>
    <message>
        <source>остановлено (Стоп), но не до конца: строки остановки отданы порту, а %1 байт не ушли за %2 мс до закрытия порта</source>
        <translation>stopped (Stop), cut short: the stop strings were handed to the port, but %1 bytes had not left within %2 ms when it closed</translation>
    </message>
    <message>
        <source>прервано: все строки отданы порту, а %1 байт не ушли за %2 мс до закрытия порта</source>
        <translation>cut short: every line was handed to the port, but %1 bytes had not left within %2 ms when it closed</translation>
    </message>
    <message>
        <source>станок остановил печать: %1; затем %2</source>
        <translation>the machine ended the run: %1; then %2</translation>
    </message>
    <message>
        <source>станок не принял печать: %1; больше ничего не отправлено</source>
        <translation>the machine did not take the run: %1; nothing more was sent</translation>
    </message>
    <message>
        <source>%1 (подтверждено)</source>
        <translation>%1 (confirmed)</translation>
    </message>
    <message>
        <source>%1 (отправлено, не подтверждено)</source>
        <translation>%1 (sent, not confirmed)</translation>
    </message>
    <message>
        <source>для остановки ничего не отправлено</source>
        <translation>nothing was sent to stop it</translation>
    </message>
    <message>
        <source>; ответов потеряно на линии: %1, к строке %2 (на какие строки — неизвестно; выполнено, не подтверждено)</source>
        <translation>; %1 answers lost on the line by line %2 (which lines is not known; carried out, unconfirmed)</translation>
    </message>
    <message>
        <source>Контроллер: %1 в %2, %3</source>
        <translation>Controller: %1 at %2, %3</translation>
    </message>
</context>
<context>
    <name>OperationTexts</name>
    <message>
        <source>Яркость</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Контраст</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Оттенки серого</source>
        <translation>Grayscale</translation>
    </message>
    <message>
        <source>Двоичный FS</source>
        <translation>Binary FS</translation>
    </message>
    <message>
        <source>Двоичный Matrix2x2</source>
        <translation>Binary Matrix2x2</translation>
    </message>
    <message>
        <source>Двоичный Matrix3x3</source>
        <translation>Binary Matrix3x3</translation>
    </message>
    <message>
        <source>Двоичный Matrix4x4</source>
        <translation>Binary Matrix4x4</translation>
    </message>
    <message>
        <source>Двоичный FSM4x4</source>
        <translation>Binary FSM4x4</translation>
    </message>
    <message>
        <source>Двоичный</source>
        <translation>Binary</translation>
    </message>
    <message>
        <source>Dithering</source>
        <translation>Dithering</translation>
    </message>
    <message>
        <source>Размытие</source>
        <translation>Blur</translation>
    </message>
    <message>
        <source>Шумное размытие</source>
        <translation>Noisy blur</translation>
    </message>
    <message>
        <source>Гаусс размытие</source>
        <translation>Gaussian blur</translation>
    </message>
    <message>
        <source>Туман</source>
        <translation>Fog</translation>
    </message>
    <message>
        <source>Глубина цвета</source>
        <translation>Colour depth</translation>
    </message>
    <message>
        <source>Пикселизация</source>
        <translation>Pixelize</translation>
    </message>
    <message>
        <source>Сепия</source>
        <translation>Sepia</translation>
    </message>
    <message>
        <source>Размер в мм</source>
        <translation>Size in mm</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Поворот</source>
        <translation>Rotation</translation>
    </message>
    <message>
        <source>Повернуть на 90° по часовой</source>
        <translation>Rotate 90° clockwise</translation>
    </message>
    <message>
        <source>Повернуть на 180°</source>
        <translation>Rotate 180°</translation>
    </message>
    <message>
        <source>Повернуть на 90° против часовой</source>
        <translation>Rotate 90° counter-clockwise</translation>
    </message>
    <message>
        <source>Отражение</source>
        <translation>Mirror</translation>
    </message>
    <message>
        <source>Отразить слева направо</source>
        <translation>Mirror left to right</translation>
    </message>
    <message>
        <source>Отразить сверху вниз</source>
        <translation>Mirror top to bottom</translation>
    </message>
    <message>
        <source>Негатив</source>
        <translation>Negative</translation>
    </message>
    <message>
        <source>Обрезать</source>
        <translation>Crop</translation>
    </message>
    <message>
        <source>Растр для фото</source>
        <translation>Photo dither</translation>
    </message>
    <message>
        <source>Atkinson</source>
        <translation>Atkinson</translation>
    </message>
    <message>
        <source>Jarvis–Judice–Ninke</source>
        <translation>Jarvis–Judice–Ninke</translation>
    </message>
    <message>
        <source>Stucki</source>
        <translation>Stucki</translation>
    </message>
    <message>
        <source>Burkes</source>
        <translation>Burkes</translation>
    </message>
    <message>
        <source>Sierra</source>
        <translation>Sierra</translation>
    </message>
    <message>
        <source>Sierra, две строки</source>
        <translation>Sierra, two rows</translation>
    </message>
    <message>
        <source>Sierra Lite</source>
        <translation>Sierra Lite</translation>
    </message>
    <message>
        <source>Bayer 8×8</source>
        <translation>Bayer 8×8</translation>
    </message>
    <message>
        <source>«%1» не помещается в картинку %2 на %3 точек</source>
        <translation>“%1” does not fit the %2 by %3 pixel picture</translation>
    </message>
    <message>
        <source>Для «%1» нужны шаг станка и размер пикселя</source>
        <translation>“%1” needs the machine step and the pixel size</translation>
    </message>
    <message>
        <source>«%1» дала бы картинку %2 на %3 точек, а программа берёт картинки не больше %4 точек и %5 на сторону</source>
        <translation>“%1” would make a picture of %2 by %3 pixels; the program takes pictures of at most %4 pixels and %5 a side</translation>
    </message>
    <message>
        <source>«%1» дала бы картинку больше, чем программа берёт</source>
        <translation>“%1” would make a picture larger than the program takes</translation>
    </message>
    <message>
        <source>«%1»: значения вне допустимых</source>
        <translation>“%1”: values outside their ranges</translation>
    </message>
</context>
<context>
    <name>QtUiServices</name>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Не сохранять</source>
        <translation>Don&apos;t save</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>velmar::AdjustmentSheet</name>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
</context>
<context>
    <name>velmar::BinarySheet</name>
    <message>
        <source>Оттенки серого</source>
        <translation>Grayscale</translation>
    </message>
    <message>
        <source>Двоичный FS</source>
        <translation>Binary FS</translation>
    </message>
    <message>
        <source>Двоичный Matrix2x2</source>
        <translation>Binary Matrix2x2</translation>
    </message>
    <message>
        <source>Двоичный Matrix3x3</source>
        <translation>Binary Matrix3x3</translation>
    </message>
    <message>
        <source>Двоичный Matrix4x4</source>
        <translation>Binary Matrix4x4</translation>
    </message>
    <message>
        <source>Двоичный FSM4x4</source>
        <translation>Binary FSM4x4</translation>
    </message>
    <message>
        <source>Двоичный</source>
        <translation>Binary</translation>
    </message>
    <message>
        <source>К белому</source>
        <translation>To white</translation>
    </message>
    <message>
        <source>К черному</source>
        <translation>To black</translation>
    </message>
    <message>
        <source>Ещё один растр для фото, после отмеченных выше</source>
        <translation>One more raster for photos, after the ones ticked above</translation>
    </message>
    <message>
        <source>Фото: нет</source>
        <translation>Photo: none</translation>
    </message>
    <message>
        <source>Змейкой</source>
        <translation>Serpentine</translation>
    </message>
    <message>
        <source>Нечётные строки справа налево</source>
        <translation>Odd rows right to left</translation>
    </message>
</context>
<context>
    <name>velmar::BrightnessContrastSheet</name>
    <message>
        <source>Яркость</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Контраст</source>
        <translation>Contrast</translation>
    </message>
</context>
<context>
    <name>velmar::DitheringSheet</name>
    <message>
        <source>Min</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>Dither</source>
        <translation>Dither</translation>
    </message>
</context>
<context>
    <name>velmar::EffectsSheet</name>
    <message>
        <source>Размытие</source>
        <translation>Blur</translation>
    </message>
    <message>
        <source>Шумное размытие</source>
        <translation>Noisy blur</translation>
    </message>
    <message>
        <source>Гаусс размытие</source>
        <translation>Gaussian blur</translation>
    </message>
    <message>
        <source>Туман</source>
        <translation>Fog</translation>
    </message>
    <message>
        <source>Глубина цвета</source>
        <translation>Colour depth</translation>
    </message>
    <message>
        <source>Пикселизация</source>
        <translation>Pixelate</translation>
    </message>
    <message>
        <source>Сепия</source>
        <translation>Sepia</translation>
    </message>
</context>
<context>
    <name>velmar::LevelsSheet</name>
    <message>
        <source>Нижний</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>Средний</source>
        <translation>Middle</translation>
    </message>
    <message>
        <source>Верхний</source>
        <translation>High</translation>
    </message>
</context>
<context>
    <name>velmar::PortBar</name>
    <message>
        <source>ТЕСТ</source>
        <translation>TEST</translation>
    </message>
    <message>
        <source>Калибровка</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>Line 1000</source>
        <translation>Line 1000</translation>
    </message>
    <message>
        <source>Порт:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Станок пройдёт с поднятым пером в 10000,10000 и обратно, прожжёт линию от 0,0 до 0,1000 и вернётся в 0,0</source>
        <translation>The machine moves pen up to 10000,10000 and back, burns a line from 0,0 to 0,1000 and returns to 0,0</translation>
    </message>
    <message>
        <source>Станок прожжёт линию от 0,0 до 0,1000 и вернётся в 0,0</source>
        <translation>The machine burns a line from 0,0 to 0,1000 and returns to 0,0</translation>
    </message>
    <message>
        <source>Калибровка: станок поднимет перо в 0,0 (F0 @); следующее нажатие снова опустит его</source>
        <translation>Calibration: the machine lifts the pen at 0,0 (F0 @); the next click puts it down again</translation>
    </message>
    <message>
        <source>Калибровка: станок опустит перо в 0,0 (F0 @); следующее нажатие поднимет его</source>
        <translation>Calibration: the machine puts the pen down at 0,0 (F0 @); the next click lifts it</translation>
    </message>
</context>
<context>
    <name>velmar::PrintLogView</name>
    <message>
        <source>Журнал печати</source>
        <translation>Print log</translation>
    </message>
    <message>
        <source>Открыть папку</source>
        <translation>Open the folder</translation>
    </message>
    <message>
        <source>Обновить</source>
        <translation>Reload</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Последние печати, новые сверху:</source>
        <translation>The last prints, newest first:</translation>
    </message>
    <message>
        <source>В журнале пока нет печатей.</source>
        <translation>No prints in the log yet.</translation>
    </message>
    <message>
        <source>Не удалось открыть папку журнала %1</source>
        <translation>Could not open the log&apos;s folder %1</translation>
    </message>
</context>
<context>
    <name>velmar::PrintSheet</name>
    <message>
        <source>Показать прожиг</source>
        <translation>Show the burn</translation>
    </message>
    <message>
        <source>Показать в окне то, что выжжет задание: картинку, прочитанную из строк задания</source>
        <translation>Show in the view what the job will burn: the picture read back from the job&apos;s lines</translation>
    </message>
    <message>
        <source>не задан</source>
        <translation>not set</translation>
    </message>
    <message>
        <source>Шаг станка в миллиметрах на единицу задания; тогда поле задания показывается и в миллиметрах</source>
        <translation>The machine&apos;s step in millimetres per job unit; the job&apos;s extent is then shown in millimetres too</translation>
    </message>
    <message>
        <source>Отправлено, байт:</source>
        <translation>Sent, bytes:</translation>
    </message>
    <message>
        <source>Продолжить…</source>
        <translation>Resume…</translation>
    </message>
    <message>
        <source>Продолжить остановленную печать с выбранной строки: уйдёт строка заголовка, затем строки с выбранной до конца</source>
        <translation>Resume a stopped print from the chosen line: the header line goes first, then the lines from the chosen one to the end</translation>
    </message>
    <message>
        <source>Журнал</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>Открыть журнал печати: начало, ответы станка и конец каждой печати</source>
        <translation>Show the print log: the start, the machine&apos;s answers and the end of every print</translation>
    </message>
    <message>
        <source>Проходов:</source>
        <translation>Passes:</translation>
    </message>
    <message>
        <source>Размер пикселя:</source>
        <translation>Pixel size:</translation>
    </message>
    <message>
        <source>Шаг, мм:</source>
        <translation>Step, mm:</translation>
    </message>
    <message>
        <source>Состояние:</source>
        <translation>State:</translation>
    </message>
    <message>
        <source>%1 × %2 ед.</source>
        <translation>%1 × %2 units</translation>
    </message>
    <message>
        <source> = %1 × %2 мм</source>
        <translation> = %1 × %2 mm</translation>
    </message>
    <message>
        <source>Строк: %1, байт: %2</source>
        <translation>Lines: %1, bytes: %2</translation>
    </message>
    <message>
        <source>Ответов станка: %1</source>
        <translation>Machine answers: %1</translation>
    </message>
    <message>
        <source>Отрезков: %1, прожиг: %2 ед.</source>
        <translation>Runs: %1, burn: %2 units</translation>
    </message>
    <message>
        <source>Поле: </source>
        <translation>Extent: </translation>
    </message>
    <message>
        <source>На линии не меньше %1</source>
        <translation>On the line at least %1</translation>
    </message>
    <message>
        <source>Работаем!</source>
        <translation>Working!</translation>
    </message>
    <message>
        <source>Ждемс!</source>
        <translation>Waiting!</translation>
    </message>
    <message>
        <source>О! Горяченькая пошла!</source>
        <translation>Oh! Here it comes, hot!</translation>
    </message>
    <message>
        <source>Ждём, секунд:</source>
        <translation>Waiting, seconds:</translation>
    </message>
    <message>
        <source>Строка %1 из %2</source>
        <translation>Line %1 of %2</translation>
    </message>
    <message>
        <source>Ответов станка: %1 из %2</source>
        <translation>Machine answers: %1 of %2</translation>
    </message>
    <message>
        <source>Прошло %1, осталось %2</source>
        <translation>Elapsed %1, left %2</translation>
    </message>
    <message>
        <source>Лишних байт от станка: %1</source>
        <translation>Stray bytes from the machine: %1</translation>
    </message>
    <message>
        <source>Pass:%1</source>
        <translation>Pass:%1</translation>
    </message>
    <message>
        <source>Line:%1</source>
        <translation>Line:%1</translation>
    </message>
    <message>
        <source>по «Старту»</source>
        <translation>on “Start”</translation>
    </message>
    <message>
        <source> с</source>
        <translation> s</translation>
    </message>
    <message>
        <source>Сколько ждать после каждого ответа станка. «по «Старту»»: первое ожидание длится до нажатия «Старт», и отсчитанные секунды становятся ожиданием после следующих ответов. Число секунд: столько ждать всегда, 0 — продолжать сразу (печать без оператора).</source>
        <translation>How long to wait after each answer of the machine. “on “Start””: the first wait lasts until “Start” is pressed, and the seconds counted become the wait after the following answers. A number of seconds: always wait that long; 0 goes on at once (printing without an operator).</translation>
    </message>
    <message>
        <source>Ждём: до нажатия «Старт»</source>
        <translation>Waiting: until “Start” is pressed</translation>
    </message>
    <message>
        <source>Ждём: ещё %1 с</source>
        <translation>Waiting: %1 s more</translation>
    </message>
    <message>
        <source>до нажатия «Старт»</source>
        <translation>until “Start” is pressed</translation>
    </message>
    <message>
        <source>%1 с</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>без ожидания</source>
        <translation>no wait</translation>
    </message>
    <message>
        <source>Сбой: %1</source>
        <translation>Failure: %1</translation>
    </message>
    <message>
        <source>это не обычный файл</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>Журнал печати %1 не пишется (%2); печать идёт без него.</source>
        <translation>The print log %1 cannot be written (%2); the print goes on without it.</translation>
    </message>
    <message>
        <source>Станок молчит %1</source>
        <translation>The machine has been silent for %1</translation>
    </message>
    <message>
        <source>Задание от прежней картинки или настроек</source>
        <translation>Job from an earlier picture or settings</translation>
    </message>
    <message>
        <source>Задание сделано из прежней картинки или с другими настройками, а не из того, что на экране. Нажмите «Компиляция», чтобы печатать то, что на экране.</source>
        <translation>The job was made from an earlier picture or with other settings, not from what is on screen. Press “Compile” to print what is on screen.</translation>
    </message>
    <message>
        <source>Рамка</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>Провести головку по рамке вокруг прожига задания с поднятым пером, чтобы увидеть, где ляжет картинка</source>
        <translation>Move the head with the pen up around the frame of the job&apos;s burns, to see where the picture will land</translation>
    </message>
    <message>
        <source>Ожидание:</source>
        <translation>Wait:</translation>
    </message>
    <message>
        <source>С ожиданиями не меньше %1: ожидания до нажатия «Старт»</source>
        <translation>With waits at least %1: waits until “Start” is pressed</translation>
    </message>
    <message>
        <source>С ожиданиями %1 (%2 × %3 с)</source>
        <translation>With waits %1 (%2 × %3 s)</translation>
    </message>
    <message>
        <source>С ожиданиями %1</source>
        <translation>With waits %1</translation>
    </message>
    <message>
        <source>После ответа: %1</source>
        <translation>After an answer: %1</translation>
    </message>
    <message>
        <source>Прошло %1, осталось не меньше %2 и ожидания до нажатия «Старт»</source>
        <translation>Elapsed %1, left at least %2 and waits until “Start” is pressed</translation>
    </message>
    <message>
        <source>Начало задания на станке в единицах станка: каждый отрезок сдвигается на него. Последние строки задания и возврат в ноль остаются как есть.</source>
        <translation>Where the job starts on the machine, in machine units: every run is moved by it. The closing lines and the return to zero stay as they are.</translation>
    </message>
    <message>
        <source>Предел хода станка в единицах станка; задание, которое выйдет за него, не компилируется. 0 — предела нет.</source>
        <translation>The machine&apos;s travel in machine units; a job that would pass it is not compiled. 0: no limit.</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>none</translation>
    </message>
    <message>
        <source>Начало Y, X:</source>
        <translation>Origin Y, X:</translation>
    </message>
    <message>
        <source>в мм:</source>
        <translation>in mm:</translation>
    </message>
    <message>
        <source>Предел Y, X:</source>
        <translation>Limit Y, X:</translation>
    </message>
    <message>
        <source>Время на линии: байты задания на скорости порта. Сам станок и паузы оператора добавляют время сверху.</source>
        <translation>Time on the line: the job&apos;s bytes at the port&apos;s speed. The machine itself and the operator&apos;s pauses add to it.</translation>
    </message>
    <message>
        <source>Доля байтов задания, ушедших на линию</source>
        <translation>The share of the job&apos;s bytes that have gone out on the line</translation>
    </message>
    <message>
        <source>Как после ответа</source>
        <translation>As if answered</translation>
    </message>
    <message>
        <source>Во время блока от станка пришёл лишний байт: возможно, это и был его ответ. Продолжить печать так, как будто станок ответил</source>
        <translation>A stray byte came from the machine during the block: it may have been its answer. Go on with the print as if the machine had answered</translation>
    </message>
    <message>
        <source>Ожидание после ответа: %1 с, как отсчитано до «Старта». Ещё %2 ответов × %1 с добавят к печати %3. Число секунд в «Ожидании» задаёт его иначе.</source>
        <translation>The wait after an answer: %1 s, as counted until “Start”. %2 more answers × %1 s add %3 to the print. A number of seconds in “Wait” sets it otherwise.</translation>
    </message>
    <message>
        <source>Станок ответил за строки до %1.</source>
        <translation>The machine answered for the lines up to %1.</translation>
    </message>
    <message>
        <source>Ответов станка не было.</source>
        <translation>The machine gave no answer.</translation>
    </message>
    <message>
        <source>Ждём ответа станка</source>
        <translation>Awaiting the machine&apos;s answer</translation>
    </message>
    <message>
        <source>Остановка: ждём ответа станка на отправленный блок, потом уйдут %1. «Стоп» ещё раз — отправить их сразу.</source>
        <translation>Stopping: awaiting the machine&apos;s answer to the block that went out, then %1 go. “Stop” again sends them at once.</translation>
    </message>
    <message>
        <source>Остановка: уходят %1</source>
        <translation>Stopping: %1 are going out</translation>
    </message>
    <message>
        <source>Остановка: уходит %1 байт, порт закроется не позже чем через %2 с</source>
        <translation>Stopping: %1 bytes are going out; the port closes within %2 s</translation>
    </message>
    <message>
        <source>Уходят последние байты</source>
        <translation>The last bytes are going out</translation>
    </message>
    <message>
        <source>Готово не полностью: все строки отданы порту, но %1 байт не ушли на линию до закрытия порта</source>
        <translation>Not wholly done: every line was handed to the port, but %1 bytes had not gone out on the line when it closed</translation>
    </message>
    <message>
        <source>Готово: ушло всё задание, %1 байт</source>
        <translation>Done: the whole job went out, %1 bytes</translation>
    </message>
    <message>
        <source>Остановлено не полностью: после строки %1 отданы %2, но %3 байт не ушли на линию до закрытия порта</source>
        <translation>Not wholly stopped: after line %1 the port was handed %2, but %3 bytes had not gone out on the line when it closed</translation>
    </message>
    <message>
        <source>Прервано: порт закрыт без %1</source>
        <translation>Cut short: the port was closed without %1</translation>
    </message>
    <message>
        <source>Сбой: %1. Порту отданы строки до %2.</source>
        <translation>Failure: %1. The port was handed the lines up to %2.</translation>
    </message>
    <message>
        <source>Заняло %1</source>
        <translation>Took %1</translation>
    </message>
    <message>
        <source>Станок молчит уже %1 — дольше обычного блока. Проверьте его: печать ждёт ответа, ничего не отменено.</source>
        <translation>The machine has been silent for %1, longer than a block usually takes. Check it: the print waits for its answer; nothing was cancelled.</translation>
    </message>
    <message>
        <source>Во время блока пришёл лишний байт; если это был ответ — «Как после ответа».</source>
        <translation>A stray byte came during the block; if it was the answer, press “As if answered”.</translation>
    </message>
    <message>
        <source>Соединение со станком…</source>
        <translation>Connecting to the machine…</translation>
    </message>
    <message>
        <source>Пауза: станок стоит. «Старт» — продолжить</source>
        <translation>Paused: the machine holds. “Start” goes on</translation>
    </message>
    <message>
        <source>Станок не начал: %1.</source>
        <translation>The machine did not start: %1.</translation>
    </message>
    <message>
        <source>Контроллер: %1, X %2, Y %3</source>
        <translation>Controller: %1, X %2, Y %3</translation>
    </message>
    <message>
        <source>вкл/выкл</source>
        <translation>on/off</translation>
    </message>
    <message>
        <source>оттенки</source>
        <translation>greys</translation>
    </message>
    <message>
        <source>Вкл/выкл: прожигаются точки, которые прожёг бы DM/PL (для двоичной картинки, с проходами); оттенки: каждая точка с мощностью по её серому (для серой картинки)</source>
        <translation>On/off: the dots DM/PL would burn are burned (for a black-and-white picture, with passes); greys: every dot at a power by its grey (for a grey picture)</translation>
    </message>
    <message>
        <source>Подача при прожиге, мм/мин</source>
        <translation>Feed while burning, mm/min</translation>
    </message>
    <message>
        <source>Мощность самого светлого серого (белое не прожигается)</source>
        <translation>Power of the lightest grey (white is not burned)</translation>
    </message>
    <message>
        <source>Мощность чёрного и каждого прожига вкл/выкл</source>
        <translation>Power of black and of every on/off burn</translation>
    </message>
    <message>
        <source>сам</source>
        <translation>auto</translation>
    </message>
    <message>
        <source>Перебег: головка начинает и кончает каждую строку так далеко за картинкой, с выключенным лазером. «сам»: путь разгона до подачи, v²/2a</source>
        <translation>Overscan: the head starts and ends every row this far beyond the picture, with the laser off. “auto”: the distance to reach the feed, v²/2a</translation>
    </message>
    <message>
        <source>В одну сторону</source>
        <translation>One way</translation>
    </message>
    <message>
        <source>Каждую строку слева направо (медленнее, но без сдвига между ходами туда и обратно)</source>
        <translation>Every row from left to right (slower, but no shift between the moves there and back)</translation>
    </message>
    <message>
        <source>Снять тревогу ($X)</source>
        <translation>Unlock ($X)</translation>
    </message>
    <message>
        <source>Снять блокировку контроллера после тревоги ($X); положение может быть неточным</source>
        <translation>Unlock the controller after an alarm ($X); its position may be off</translation>
    </message>
    <message>
        <source>В исходную ($H)</source>
        <translation>Home ($H)</translation>
    </message>
    <message>
        <source>Отправить головку в исходную по концевикам ($H); снимает тревогу</source>
        <translation>Send the head home by its limit switches ($H); clears an alarm</translation>
    </message>
    <message>
        <source>Режим:</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>Подача, мм/мин:</source>
        <translation>Feed, mm/min:</translation>
    </message>
    <message>
        <source>Мощность $30:</source>
        <translation>$30 power:</translation>
    </message>
    <message>
        <source>Мощность от, до:</source>
        <translation>Power from, to:</translation>
    </message>
    <message>
        <source>Станок:</source>
        <translation>Machine:</translation>
    </message>
    <message>
        <source>Прожигов: %1, длина прожига: %2 мм</source>
        <translation>Burns: %1, burn length: %2 mm</translation>
    </message>
    <message>
        <source>Прожиг: X %1…%2, Y %3…%4 мм</source>
        <translation>Burned: X %1…%2, Y %3…%4 mm</translation>
    </message>
    <message>
        <source>Движение контроллера около %1, на линии не меньше %2</source>
        <translation>Controller&apos;s motion about %1, on the line at least %2</translation>
    </message>
    <message>
        <source>Ускорение $120, мм/с²:</source>
        <translation>Acceleration $120, mm/s²:</translation>
    </message>
    <message>
        <source>Перебег, мм:</source>
        <translation>Overscan, mm:</translation>
    </message>
    <message>
        <source>Полная мощность лазера: настройка контроллера $30, при соединении берётся у него. Задание для другой он не примет</source>
        <translation>The laser&apos;s full power: the controller&apos;s setting $30, taken from it when connected. It will not take a job made for another</translation>
    </message>
    <message>
        <source>Ускорение контроллера по X, мм/с² ($120, при соединении берётся у него): для перебега и оценки времени</source>
        <translation>The controller&apos;s X acceleration, mm/s² ($120, taken from it when connected): for the overscan and the time estimate</translation>
    </message>
    <message>
        <source>Для какого станка компилировать и печатать: каждый принимает задания своего вида</source>
        <translation>The machine to compile and print for: each takes jobs of its own kind</translation>
    </message>
    <message>
        <source>затем %1.</source>
        <translation>then %1.</translation>
    </message>
    <message>
        <source>Пауза: станок ещё тормозит. «Старт» нажат: печать продолжится, как только станок остановится</source>
        <translation>Paused: the machine is still slowing down. “Start” was pressed: the print goes on as soon as the machine stands</translation>
    </message>
    <message>
        <source>Пауза: станок тормозит. «Старт» продолжит печать после его остановки</source>
        <translation>Paused: the machine is slowing down. “Start” goes on once it stands</translation>
    </message>
    <message>
        <source>Остановлено: ушли строки до %1 (%2 байт), %3</source>
        <translation>Stopped: the lines up to %1 went out (%2 bytes), %3</translation>
    </message>
    <message>
        <source>Станок остановил печать: %1; %2</source>
        <translation>The machine ended the print: %1; %2</translation>
    </message>
    <message>
        <source>станок ничего не подтвердил из остановки.</source>
        <translation>the machine confirmed nothing of the stop.</translation>
    </message>
    <message>
        <source>станок подтвердил: %1.</source>
        <translation>the machine confirmed: %1.</translation>
    </message>
    <message>
        <source>Отправлено, но станок не подтвердил: %1.</source>
        <translation>Sent, but not confirmed by the machine: %1.</translation>
    </message>
    <message numerus="yes">
        <source>Ответы станка на %n строк(и) потерялись на линии (станок их выполнил)</source>
        <translation>
            <numerusform>The machine&apos;s answer for %n line was lost on the line (the machine carried it out)</numerusform>
            <numerusform>The machine&apos;s answers for %n lines were lost on the line (the machine carried them out)</numerusform>
        </translation>
    </message>
    <message>
        <source>, к строке %1</source>
        <translation>, by line %1</translation>
    </message>
</context>
<context>
    <name>velmar::RgbSheet</name>
    <message>
        <source>R</source>
        <translation>R</translation>
    </message>
    <message>
        <source>G</source>
        <translation>G</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
</context>
<context>
    <name>velmar::SizeSheet</name>
    <message>
        <source>Сохранять пропорции</source>
        <translation>Keep proportions</translation>
    </message>
    <message>
        <source>не задан</source>
        <translation>not set</translation>
    </message>
    <message>
        <source>Шаг станка: сколько миллиметров в одной единице задания, например 0,025</source>
        <translation>Machine step: how many millimetres one job unit is, for example 0.025</translation>
    </message>
    <message>
        <source>Размер пикселя в единицах станка, как на листе «Печать»</source>
        <translation>Pixel size in machine units, as on the “Print” sheet</translation>
    </message>
    <message>
        <source>Ланцош-3 (фото)</source>
        <translation>Lanczos-3 (photos)</translation>
    </message>
    <message>
        <source>Ближайший (штрих, готовый растр)</source>
        <translation>Nearest (line art, ready raster)</translation>
    </message>
    <message>
        <source>Шаг, мм</source>
        <translation>Step, mm</translation>
    </message>
    <message>
        <source>Пиксель</source>
        <translation>Pixel</translation>
    </message>
    <message>
        <source>Ширина, мм</source>
        <translation>Width, mm</translation>
    </message>
    <message>
        <source>Высота, мм</source>
        <translation>Height, mm</translation>
    </message>
    <message>
        <source>Ширина, точек</source>
        <translation>Width, pixels</translation>
    </message>
    <message>
        <source>Высота, точек</source>
        <translation>Height, pixels</translation>
    </message>
    <message>
        <source>Пересчёт:</source>
        <translation>Resampling:</translation>
    </message>
    <message>
        <source>Шаг — положительное число, например 0,025</source>
        <translation>The step is a positive number, for example 0.025</translation>
    </message>
    <message>
        <source>Задайте ширину и высоту в мм.</source>
        <translation>Set the width and height in mm.</translation>
    </message>
    <message>
        <source>Будет %1 × %2 точек: %3 × %4 мм, %5 линий на мм, %6 dpi</source>
        <translation>Gives %1 × %2 pixels: %3 × %4 mm, %5 lines per mm, %6 dpi</translation>
    </message>
    <message>
        <source>Будет %1 × %2 точек. Задайте шаг станка, чтобы считать в мм.</source>
        <translation>Gives %1 × %2 pixels. Set the machine step to work in mm.</translation>
    </message>
    <message>
        <source>Это %1 × %2 точек — больше предела: не больше %3 точек и %4 на сторону.</source>
        <translation>That is %1 × %2 pixels, beyond the limit: at most %3 pixels and %4 a side.</translation>
    </message>
</context>
<context>
    <name>velmar::TMainForm</name>
    <message>
        <source>Файл не загружен</source>
        <translation>No file loaded</translation>
    </message>
    <message>
        <source>Загрузить</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Компиляция</source>
        <translation>Compile</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Правка</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Закрыть программу</source>
        <translation>Close the program</translation>
    </message>
    <message>
        <source>Шаг назад по истории правок</source>
        <translation>Step back in the edit history</translation>
    </message>
    <message>
        <source>Шаг вперёд по истории правок</source>
        <translation>Step forward in the edit history</translation>
    </message>
    <message>
        <source>Сделать показанный шаг истории рабочей картинкой</source>
        <translation>Make the shown history step the working picture</translation>
    </message>
    <message>
        <source>Удалить показанный шаг из истории</source>
        <translation>Remove the shown step from the history</translation>
    </message>
    <message>
        <source>Собрать задание для станка из картинки</source>
        <translation>Build the machine&apos;s job from the picture</translation>
    </message>
    <message>
        <source>Сохранить картинку как файл плоттера HP-GL (.plt)</source>
        <translation>Save the picture as an HP-GL plotter file (.plt)</translation>
    </message>
    <message>
        <source>Отправить задание на станок</source>
        <translation>Send the job to the machine</translation>
    </message>
    <message>
        <source>Продолжить: закончить ожидание после ответа станка</source>
        <translation>Continue: end the wait after the machine&apos;s answer</translation>
    </message>
    <message>
        <source>Пауза: ждать после текущей строки</source>
        <translation>Pause: wait after the current line</translation>
    </message>
    <message>
        <source>Остановить печать: головка вернётся в начало</source>
        <translation>Stop the print: the head returns to the origin</translation>
    </message>
    <message>
        <source>Шаг назад</source>
        <translation>Step back</translation>
    </message>
    <message>
        <source>Шаг вперёд</source>
        <translation>Step forward</translation>
    </message>
    <message>
        <source>Язык / Language</source>
        <translation>Язык / Language</translation>
    </message>
    <message>
        <source>Русский</source>
        <translation>Русский</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>  Язык сменится при следующем запуске программы. / The language changes at the next start.</source>
        <translation>  Язык сменится при следующем запуске программы. / The language changes at the next start.</translation>
    </message>
    <message>
        <source>Яркость/контраст</source>
        <translation>Brightness/contrast</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Оттенки серого/Двоичный</source>
        <translation>Grayscale/Binary</translation>
    </message>
    <message>
        <source>Эффекты</source>
        <translation>Effects</translation>
    </message>
    <message>
        <source>Уровни</source>
        <translation>Levels</translation>
    </message>
    <message>
        <source>Dithering</source>
        <translation>Dithering</translation>
    </message>
    <message>
        <source>Печать</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>Идёт печать. Остановить её и закрыть программу?</source>
        <translation>A print is running. Stop it and close the program?</translation>
    </message>
    <message>
        <source>Ouvrir une image</source>
        <translation>Open a picture</translation>
    </message>
    <message>
        <source>Enregistrer une image</source>
        <translation>Save a picture</translation>
    </message>
    <message>
        <source>HP/GL Plt</source>
        <translation>HP/GL Plt</translation>
    </message>
    <message>
        <source> — </source>
        <translation> — </translation>
    </message>
    <message>
        <source>  Картинка сохранена: &quot;%1&quot;, %2 на %3 точек.</source>
        <translation>  Picture saved: &quot;%1&quot;, %2 by %3 pixels.</translation>
    </message>
    <message>
        <source>  Файл плоттера записан: &quot;%1&quot; (строк: %2).</source>
        <translation>  Plotter file written: &quot;%1&quot; (lines: %2).</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>none</translation>
    </message>
    <message>
        <source>Станок ответил за строки до %1, порту отдана строка %2.
Сначала уйдёт строка заголовка, затем строки с выбранной до %3.
Продолжить со строки:</source>
        <translation>The machine answered for the lines up to %1; line %2 was handed to the port.
The header line goes first, then the lines from the chosen one to %3.
Resume from line:</translation>
    </message>
    <message>
        <source>Неизвестная ошибка</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>Правки картинки не сохранены. Сохранить их перед закрытием программы?</source>
        <translation>The picture&apos;s edits are not saved. Save them before closing the program?</translation>
    </message>
    <message>
        <source>Правки картинки не сохранены. Сохранить их перед загрузкой другой картинки?</source>
        <translation>The picture&apos;s edits are not saved. Save them before opening another picture?</translation>
    </message>
    <message>
        <source>Задание сделано из прежней картинки или с другими настройками, а не из того, что на экране. Всё равно отправить его на станок?</source>
        <translation>The job was made from an earlier picture or with other settings, not from what is on the screen. Send it to the machine anyway?</translation>
    </message>
    <message>
        <source>Журнал печати пока пуст: %1</source>
        <translation>The print log is empty so far: %1</translation>
    </message>
    <message>
        <source>Обрезать…</source>
        <translation>Crop…</translation>
    </message>
    <message>
        <source>Обрезать рамкой на картинке</source>
        <translation>Crop with a frame on the picture</translation>
    </message>
    <message>
        <source>Обведите мышью часть картинки, которую оставить</source>
        <translation>Drag the mouse around the part of the picture to keep</translation>
    </message>
    <message>
        <source>Открыть картинку: BMP, JPEG, PNG, GIF, TIFF, WebP или SVG</source>
        <translation>Open a picture: BMP, JPEG, PNG, GIF, TIFF, WebP or SVG</translation>
    </message>
    <message>
        <source>Сохранить картинку в BMP, JPEG или PNG</source>
        <translation>Save the picture as BMP, JPEG or PNG</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Картинка «%1» повреждена, часть её может быть шумом или серым полем:
%2</source>
        <translation>The picture “%1” is damaged; part of it may be noise or a grey area:
%2</translation>
    </message>
    <message>
        <source>Обрезать</source>
        <translation>Crop</translation>
    </message>
    <message>
        <source>Левый край, точек:</source>
        <translation>Left edge, pixels:</translation>
    </message>
    <message>
        <source>Верхний край, точек:</source>
        <translation>Top edge, pixels:</translation>
    </message>
    <message>
        <source>Ширина, точек:</source>
        <translation>Width, pixels:</translation>
    </message>
    <message>
        <source>Высота, точек:</source>
        <translation>Height, pixels:</translation>
    </message>
    <message>
        <source>Сначала нажмите «Компиляция»: рамка берётся из задания</source>
        <translation>Press “Compile” first: the frame is taken from the job</translation>
    </message>
    <message>
        <source>Задание ничего не выжигает: рамки нет</source>
        <translation>The job burns nothing: there is no frame</translation>
    </message>
    <message>
        <source> Сдвиньте начало или уменьшите картинку; задание не компилировалось.</source>
        <translation> Move the origin or make the picture smaller; the job was not compiled.</translation>
    </message>
    <message>
        <source>Задание выйдет за предел станка по %1: дойдёт до %2 ед. при пределе %3 ед.</source>
        <translation>The job would pass the machine&apos;s %1 limit: it reaches %2 units, the limit is %3 units.</translation>
    </message>
    <message>
        <source> Рамка не отправлена.</source>
        <translation> The frame was not sent.</translation>
    </message>
    <message>
        <source>  &quot;%1&quot;, %2 на %3 точек.</source>
        <translation>  &quot;%1&quot;, %2 by %3 pixels.</translation>
    </message>
    <message>
        <source>Картинка</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>Картинка «%1» ссылается на файлы вне себя. Программа их не открывает, эти части не нарисованы:
%2</source>
        <translation>The picture “%1” refers to files outside itself. The program does not open them; those parts are not drawn:
%2</translation>
    </message>
    <message>
        <source>  Картинка не изменилась: шаг в историю не добавлен.</source>
        <translation>  The picture did not change: no step was added to the history.</translation>
    </message>
    <message>
        <source>  Правка применена к рабочей картинке, а не к показанному шагу %1: теперь %2 на %3 точек, шаг %4 из %5.</source>
        <translation>  The edit went to the working picture, not to the shown step %1: now %2 by %3 pixels, step %4 of %5.</translation>
    </message>
    <message>
        <source>Для G-кода нужен «Шаг, мм»: размер единицы станка в миллиметрах</source>
        <translation>G-code needs “Step, mm”: the size of the machine&apos;s unit in millimetres</translation>
    </message>
    <message>
        <source>Размер пикселя вне 1…100</source>
        <translation>Pixel size outside 1…100</translation>
    </message>
    <message>
        <source>Проходов для оттенков — один; для вкл/выкл — от 1 до 255</source>
        <translation>Greys take one pass; on/off from 1 to 255</translation>
    </message>
    <message>
        <source>Подача вне допустимого</source>
        <translation>Feed out of range</translation>
    </message>
    <message>
        <source>Полная мощность ($30) вне допустимого</source>
        <translation>Full power ($30) out of range</translation>
    </message>
    <message>
        <source>Мощности должны идти так: 0 ≤ от ≤ до ≤ $30, и «до» больше нуля</source>
        <translation>Powers must go 0 ≤ from ≤ to ≤ $30, and “to” above zero</translation>
    </message>
    <message>
        <source>Перебег слишком велик</source>
        <translation>Overscan too large</translation>
    </message>
    <message>
        <source>Ускорение должно быть больше нуля</source>
        <translation>Acceleration must be above zero</translation>
    </message>
    <message>
        <source>Начало слишком далеко</source>
        <translation>Origin too far</translation>
    </message>
    <message>
        <source>; задание не компилировалось.</source>
        <translation>; the job was not compiled.</translation>
    </message>
</context>
</TS>
