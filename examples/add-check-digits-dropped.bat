@echo off
rem CSV ファイルを、このバッチファイルのアイコンにドラッグ＆ドロップしてください。
rem いくつかのファイルをまとめてドロップすると、一つずつ順に処理します。
rem 下の 4 つの設定でチェックデジットを付け、元のファイルと同じフォルダーに
rem 「元の名前_チェックデジット.csv」を作ります（元のファイルは変わりません）。
rem 設定を変えるときは、このファイルをメモ帳で開き、= のあとの数字を書き換えて、
rem 文字コード「ANSI」のまま保存します。
rem ファイルの名前は、どこでも " で囲んで使います。& ^ % ! ( ) を含む名前でも、
rem 命令の一部と読まれないようにするためです。
setlocal DisableDelayedExpansion

rem f: 1 行目が見出し（項目名）の行なら 1、1 行目からデータなら 0
set "F=1"
rem r: チェックデジットを計算する列の番号（左から 1、2、3 …）
set "R=1"
rem w: 1 なら最後に列を追加、0 なら r の列を結果で上書き
set "W=1"
rem c: チェックデジットの種類（0～10。JAN コードは 6。ガイドの 4 章）
set "C=6"

rem talvo.exe は、このフォルダーの一つ上のフォルダーにあるものを使います。
set "TALVO=%~dp0..\talvo.exe"
set "COUNT=0"
set "FAILED="

rem エクスプローラーは、空白のない名前を " で囲まずに渡します。P&G商品.csv のような名前は
rem そのままでは & で二つの命令に分けられてしまうので、エクスプローラーから起動されたとき
rem は、名前をコマンド ラインの全体（CMDCMDLINE）から取り出し、最後は exit で終えて、
rem & のあとが命令として実行されないようにします。
setlocal EnableDelayedExpansion
set "DROPPED=!CMDCMDLINE!"
if not defined DROPPED goto arguments
set "DROPPED=!DROPPED:~0,-1!"
set "NAMES=!DROPPED:*%~nx0" =!"
if "!NAMES!"=="!DROPPED!" goto arguments
for %%G in (!NAMES!) do (
  setlocal DisableDelayedExpansion
  set "FILE=%%~fG"
  call :one
  if errorlevel 1 (endlocal & set "FAILED=1") else endlocal
  set /a COUNT+=1
)
call :finish
exit %STATUS%

rem コマンド プロンプトなどから、名前を引数として渡されたとき。
:arguments
endlocal
:next_argument
if "%~1"=="" goto arguments_done
set "FILE=%~f1"
call :one
if errorlevel 1 set "FAILED=1"
set /a COUNT+=1
shift
goto next_argument
:arguments_done
call :finish
exit /b %STATUS%

rem ファイル FILE を一つ処理します。うまくいかなかったときは 1 で戻ります。
:one
echo.
echo 入力: "%FILE%"
for %%X in ("%FILE%") do set "EXT=%%~xX"
for %%X in ("%FILE%") do set "OUT=%%~dpnX_チェックデジット.csv"
if /i "%EXT%"==".csv" goto one_run
if /i "%EXT%"==".txt" goto one_run
echo CSV ファイル（.csv）でもテキスト ファイル（.txt）でもないので、処理しませんでした。
echo CSV ファイルをドロップしてください。
exit /b 1
:one_run
"%TALVO%" "%FILE%" "%OUT%" %F% %R% %W% %C% < nul
if errorlevel 1 goto one_failed
echo 完了しました。結果のファイル: "%OUT%"
call :first_line
exit /b 0
:one_failed
echo チェックデジットを付けられませんでした（終了コード %errorlevel%）。
echo 上に表示された理由を確かめてください。
exit /b 1

rem 最初のデータの行の値と結果を表示します。r の列を間違えていても数字らしい結果が
rem 出るので、ラベルを印刷する前に、ここで値が正しいか確かめられるようにします。
rem w が 1 なら、値も結果も出力の行にあります（値は r 列目、結果は最後の列）。
rem 空の行は for /f が飛ばしますが、出力には空の行がないので、出力の最初の行が最初の
rem データの行の結果です。
:first_line
set "SKIP="
if "%F%"=="1" set "SKIP=skip=1"
set "OUTPUT_LINE="
for /f "usebackq %SKIP% delims=" %%L in ("%OUT%") do (
  if not defined OUTPUT_LINE set "OUTPUT_LINE=%%L"
  goto first_line_read
)
:first_line_read
if not defined OUTPUT_LINE (
  echo 1 行目: データの行がありません。
  exit /b
)
set "LINE=%OUTPUT_LINE%"
call :fields
set "RESULT=%LAST%"
set "VALUE="
if "%W%"=="1" goto first_line_show
if defined FOUND set "RESULT=%FIELD%"
set "OUTPUT_COLUMNS=%N%"
set "INPUT_LINE="
for /f "usebackq %SKIP% delims=" %%L in ("%FILE%") do (
  if not defined INPUT_LINE set "INPUT_LINE=%%L"
  goto first_line_input_read
)
:first_line_input_read
set "LINE=%INPUT_LINE%"
call :fields
rem w が 0 なら、出力の行の列の数は入力の行と同じか、一つ多いだけです。そうでなければ、
rem 読んだのは後の行で、最初のデータの行は for /f が飛ばした空の行です。
set /a INPUT_COLUMNS_AND_ONE=N+1
if not "%OUTPUT_COLUMNS%"=="%N%" if not "%OUTPUT_COLUMNS%"=="%INPUT_COLUMNS_AND_ONE%" set "FIELD="
:first_line_show
rem w が 1 のとき、出力の行の列の数は入力の行より一つ多いので、r 列目が入力の行に
rem あったのは、それが最後の列でないときだけです。
if "%W%"=="1" if %N% GTR %R% set "VALUE=%FIELD%"
if not "%W%"=="1" set "VALUE=%FIELD%"
if not defined VALUE set "VALUE=（空欄）"
setlocal EnableDelayedExpansion
echo 1 行目: !VALUE! → !RESULT!
endlocal
exit /b

rem LINE の r 列目を FIELD に（その列がなければ空で、FOUND も空）、最後の列を LAST に
rem 入れます。どの列の前にも _ を付けてから分けるので、空の列も一つと数えます。
:fields
set "FIELD="
set "FOUND="
set "N=0"
set "REST=_%LINE:,=,_%"
:fields_next
set /a N+=1
set "HEAD="
set "TAIL="
for /f "tokens=1* delims=," %%A in ("%REST%") do (set "HEAD=%%A" & set "TAIL=%%B")
if %N% EQU %R% (set "FIELD=%HEAD:~1%" & set "FOUND=1")
if not defined TAIL goto fields_done
set "REST=%TAIL%"
goto fields_next
:fields_done
set "LAST=%HEAD:~1%"
exit /b

rem 全部のファイルのあとで。何もドロップされなかったときは、使い方を表示します。
:finish
set "STATUS=0"
if defined FAILED set "STATUS=1"
if not "%COUNT%"=="0" goto finish_pause
echo 使い方: チェックデジットを付けたい CSV ファイルを、このバッチファイルのアイコンに
echo ドラッグ＆ドロップしてください。いくつかまとめてドロップすることもできます。
echo 結果は、元のファイルと同じフォルダーの「元の名前_チェックデジット.csv」に
echo 書き出されます。
echo 設定（見出し f=%F%、列 r=%R%、書き込み w=%W%、種類 c=%C%）は、
echo このファイルをメモ帳で開いて変えられます。
:finish_pause
echo.
pause
exit /b
