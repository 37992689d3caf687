@echo off
rem CSV ファイルを、このバッチファイルのアイコンにドラッグ＆ドロップしてください。
rem 下の 4 つの設定でチェックデジットを付け、元のファイルと同じフォルダーに
rem 「元の名前_チェックデジット.csv」を作ります（元のファイルは変わりません）。
rem 設定を変えるときは、このファイルをメモ帳で開き、= のあとの数字を書き換えて、
rem 文字コード「ANSI」のまま保存します。
setlocal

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

if "%~1"=="" goto usage
set "IN=%~f1"
set "OUT=%~dpn1_チェックデジット.csv"
echo 入力: %IN%
"%TALVO%" "%IN%" "%OUT%" %F% %R% %W% %C% < nul
if errorlevel 1 goto failed
echo 完了しました。結果のファイル: %OUT%
goto end

:failed
echo チェックデジットを付けられませんでした（終了コード %errorlevel%）。
echo 上に表示された理由を確かめてください。
goto end

:usage
echo 使い方: チェックデジットを付けたい CSV ファイルを、このバッチファイルのアイコンに
echo ドラッグ＆ドロップしてください。結果は、元のファイルと同じフォルダーの
echo 「元の名前_チェックデジット.csv」に書き出されます。
echo 設定（見出し f=%F%、列 r=%R%、書き込み w=%W%、種類 c=%C%）は、
echo このファイルをメモ帳で開いて変えられます。

:end
pause
