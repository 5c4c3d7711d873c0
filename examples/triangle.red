;redcode-88
;name    Triangle
;author  The Zun project
; Triangle: a program for a single run. It adds 1 + 2 + ... + 10 with one ADD
; per term, written by a FOR block, and hands the sum back with RET, so that
; "Zunak triangle" prints "Result is: 55". Its last word is called "ret": an
; opcode name is a label where an opcode follows it.

terms   EQU  10

i       FOR  terms
        ADD  #i, ret              ; the counter i is 1, 2, ... terms
        ROF
        RET  ret                  ; "ret" is the label, RET the opcode
ret     DAT  #0, #0

;assert CURLINE == terms + 2      ; every ADD, the RET and the sum
