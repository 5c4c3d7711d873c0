Newsgroups: rec.games.corewar
Subject: a small bomber in the '88 dialect

Everything above the ;redcode line is a mail header and is not read.

;redcode-88
;name    Stepper
;author  The Zun project
; Stepper: drops a DAT bomb on every fourth word of the core, from just past
; its own code all the way round. Its code is four words long and the bombs
; land four words apart, starting three words after the top, so no bomb hits
; the code but the bomb itself, which it overwrites with itself.

step    EQU  4
size    EQU  (past - top)         ; a text with labels, counted where it is used

;assert CORESIZE % step == 0      ; otherwise a bomb would hit the code
;assert size == step

top     ADD  #step, bomb          ; aim at the next word
        MOV  bomb, @bomb          ; drop the bomb there
        JMP  top
bomb    DAT  #0, #0               ; starts aimed at itself
past
